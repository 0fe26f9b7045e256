#pragma once
// Pixel-by-pixel combination of up to 1000 images of one size by a median, a clipped mean or a
// clipped sum. Integer images are kept as integers, floating-point images (RealFloat) as floats;
// once the memory budget is exceeded, each further image goes to a spill file in a private folder
// of the combiner and is read back in windows of 65536 values while combining.
#include "core/LibPlaneAlloc.h"
#include "core/LibPositionedFile.h"
#include "engine/SpillFolder.h"

#include <cstdint>
#include <string>
#include <vector>

class TSigmaClipLanes;
class TSigmaClipFloatLanes;

class TQImage;

inline constexpr int kSigmaMaxImages = 1000;
inline constexpr int kSigmaWindowValues = 65536;

// How a slot holds its values.
enum TSigmaStorage : int32_t {
    skUnusable = 0, // a spill file that could not be read back
    skMemory16 = 1,
    skMemory32 = 2,
    skMemoryFloat = 3,
    skFile16 = 5,
    skFile32 = 6,
    skFileFloat = 7,
};

// Combination modes.
enum : int { cmMedian = 0, cmClippedMean = 1, cmClippedSum = 2 };

struct TClipCounters {
    int64_t Total = 0;    // values that went through clipping
    int64_t Rejected = 0; // values replaced by the centre
};

// "PreProc%.4d.tmp" of the slot index.
std::string PreProcTempFileName(int index);

// The combination of n values (reordered in place). Without clip: the median (the upper middle
// value for even n; the truncated mean for n = 2). With clip: the sum of the values after every
// value farther than round((hi - lo + 2) * k) from the centre (hi + lo) div 2 of the upper and
// lower third values was replaced by the centre (n = 2: the sum; n = 3: three times the median).
int64_t SigmaClipValues(int32_t* values, int n, TClipCounters& counters, double k, bool clip);
// The same for floating-point values, without rounding: n = 2 gives the plain mean, the centre is
// (hi + lo) / 2 and the half width (hi - lo) * k (no whole-number steps to allow for).
double SigmaClipValues(float* values, int n, TClipCounters& counters, double k, bool clip);

class TSigmaMan {
public:
    // folder: where the private spill folder is made when the first image is spilled.
    TSigmaMan(int budgetMB, std::string folder);
    // Frees the buffers and deletes the spill files and the private folder (errors ignored).
    ~TSigmaMan();
    TSigmaMan(const TSigmaMan&) = delete;
    TSigmaMan& operator=(const TSigmaMan&) = delete;

    // False with nothing stored when 1000 images are held, the buffer cannot be allocated or the
    // image had to be spilled and its file could not be written.
    bool AddImage(const TQImage& image);
    // Writes the combination into result (its planes in order 1, 2, 3): whole numbers when every
    // image held integers, else unrounded. False when no image is held or a spill file cannot be
    // read back.
    bool Combine(int mode, TQImage& result, double k);

    int ImageCount() const { return static_cast<int>(slots_.size()); }
    // In units of 1000 bytes, spilled images included.
    int32_t StoredSize() const { return storedSize_; }
    int32_t Budget() const { return budget_; }
    TSigmaStorage Storage(int slot) const { return slots_[slot].Kind; }
    // The spill file of a slot (whether it exists or not); empty before the first spill.
    std::string SpillFileName(int slot) const;
    const TClipCounters& Counters() const { return counters_; }

private:
    struct TSlot {
        TPlaneArray<uint8_t> Data; // the values in memory; null once spilled
        int32_t ValueCount = 0;
        TSigmaStorage Kind = skMemory16;
        int ValueBytes() const { return Kind == skMemory16 || Kind == skFile16 ? 2 : 4; }
        bool Floating() const { return Kind == skMemoryFloat || Kind == skFileFloat; }
        bool Spilled() const {
            return Kind == skFile16 || Kind == skFile32 || Kind == skFileFloat || Kind == skUnusable;
        }
    };

    bool SpillToFile(int slot);
    bool OpenSpillFiles(std::vector<TPositionedFile>& handles);
    // lanes: the combiner across lanes when every slot holds 16-bit values, else null; floatLanes:
    // the one when any slot holds floats, else null.
    void CombineBlock(int block, int mode, double k, int valueCount, const std::vector<TPositionedFile>& handles,
                      std::vector<int32_t>& window, TSigmaClipLanes* lanes, TSigmaClipFloatLanes* floatLanes,
                      TQImage& result, TClipCounters& counters, bool& readError) const;
    // The values of one slot at index j of the block, as gathered by CombineBlock.
    template <class V> V ValueAt(int slot, const uint8_t* source, int j) const;

    int32_t budget_;
    int32_t storedSize_ = 0;
    std::string parentFolder_;
    TSpillFolder spillFolder_; // private, made at the first spill
    std::vector<TSlot> slots_;
    TClipCounters counters_;
};
