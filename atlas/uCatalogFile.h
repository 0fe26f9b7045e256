#pragma once
// What the local star catalogues share: fixed-size records read in blocks through one reusable
// buffer, explicit byte order, files found without case in a folder or its distribution
// subfolder, and the plate cache walk of a search (load what the query touches, then hit the
// used plates in cache order).
#include "atlas/uSkyProviders.h"
#include "core/LibPositionedFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline uint16_t LittleUInt16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int16_t LittleInt16(const unsigned char* p) { return static_cast<int16_t>(LittleUInt16(p)); }
inline uint32_t LittleUInt32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t LittleInt32(const unsigned char* p) { return static_cast<int32_t>(LittleUInt32(p)); }
inline int32_t BigInt32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// ra in degrees brought into 0 <= ra < 360 (0 for a value that is no number).
double NormalCatalogRa(double ra);

// A regular file of fixed-size records; a trailing partial record does not count. Every file of
// a thread reads through the same block buffer.
class TRecordFile {
public:
    static constexpr int kBlockRecords = 1000;

    explicit TRecordFile(std::size_t recordSize) : recordSize_(recordSize) {}

    // False when path is not a regular file.
    bool Open(const std::string& path);
    int64_t Count() const { return count_; }
    // Up to kBlockRecords records from first on into the buffer, valid until the thread's next
    // block; how many were read (0 past the end or when the read fails).
    int ReadBlock(int64_t first, const unsigned char*& records);
    // decode(record, i) for the records first .. first + count - 1 that the file holds, block by
    // block; how many there were.
    template <class Decode> int64_t ReadRecords(int64_t first, int64_t count, Decode decode) {
        int64_t done = 0;
        while (done < count) {
            const unsigned char* records = nullptr;
            const int got = static_cast<int>(std::min<int64_t>(ReadBlock(first + done, records), count - done));
            if (got == 0) break;
            for (int i = 0; i < got; ++i) decode(records + i * recordSize_, done + i);
            done += got;
        }
        return done;
    }

private:
    TPositionedFile file_;
    std::size_t recordSize_;
    int64_t count_ = 0;
};

// folder + name, else folder + subfolder + "/" + name, every part matched without case; empty
// when neither exists.
std::string FindCatalogFile(const std::string& folder, const std::string& name, const std::string& subfolder = {});

// A loaded piece of a local catalogue with its used-by-this-query flag.
class TCatalogPlate : public TSkyPlate {
public:
    bool Used = false;
};

void MarkPlatesUnused(TItemList& plates);

// A catalogue read in plates: its cache starts empty when the provider opens and goes when it
// closes.
class TPlateProvider : public TSkyProvider {
public:
    bool Close() override {
        plates_.SetCapacity(0);
        return true;
    }

protected:
    // Clears the status text and starts an empty cache for capacity plates.
    void OpenPlates(int capacity) {
        StatusText.clear();
        plates_.SetCapacity(0);
        plates_.SetCapacity(capacity);
    }

    TItemList plates_;
};

// The plate of key, marked used: the cached one, or a new one in front that load(plate) fills.
// A plate that does not load is removed again and the result is false.
template <class Plate, class Load> bool UsePlate(TItemList& plates, const std::string& key, Load load) {
    if (auto* cached = static_cast<Plate*>(plates.Find(key))) {
        cached->Used = true;
        return true;
    }
    auto plate = std::make_unique<Plate>();
    Plate& loading = *plate;
    plates.Add(key, std::move(plate));
    if (load(loading)) {
        loading.Used = true;
        return true;
    }
    plates.Delete(0);
    return false;
}

// Hits for the records of the used plates in cache order that accept(plate, record) takes,
// index = (cache position << 24) | record; at most maxCount from start on. The count written.
template <class Plate, class Accept>
int CollectPlateHits(const TItemList& plates, TSkyProvider* provider, TSkyHit* hits, int start, int maxCount,
                     Accept accept) {
    int count = 0;
    for (int position = 0; position < plates.Count() && count < maxCount; ++position) {
        const auto& plate = *static_cast<const Plate*>(plates.GetPlate(position));
        if (!plate.Used) continue;
        const int n = plate.Count();
        for (int i = 0; i < n && count < maxCount; ++i) {
            if (!accept(plate, i)) continue;
            TSkyHit& hit = hits[start + count++];
            hit = TSkyHit{};
            hit.Provider = provider;
            hit.Index = position << 24 | i;
        }
    }
    return count;
}

// The plate and record of a hit index; none when either is outside the cache.
template <class Plate> const Plate* PlateOfIndex(const TItemList& plates, int index, int& record) {
    const auto* plate = static_cast<const Plate*>(plates.GetPlate(index >> 24));
    record = index & 0xFFFFFF;
    return plate && record < plate->Count() ? plate : nullptr;
}
