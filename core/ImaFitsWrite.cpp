#include "core/ImaFits.h"

#include "core/ImaColor.h"
#include "core/ImaFitsKeys.h"
#include "core/ImaSamples.h"
#include "core/LibSafeFile.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// Range classes of a plane, combined by OR over the planes of a colour image.
enum : int { rcByte = 1, rcInt16 = 2, rcUInt16 = 4, rcInt32 = 8, rcFloat = 16 };

// Bytes encoded per write: the chunk stays in the cache between its conversion and the write.
constexpr size_t kChunkBytes = size_t{1} << 20;

// The smallest and largest value of the plane, NaN ignored.
void ExactRange(const TBWImage& plane, double& low, double& high) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    std::mutex lock;
    ParallelForBands(
        plane.Height(),
        [&](int begin, int end) {
            float bandLow, bandHigh;
            ValueRange(plane.PixelAddr(0, begin), int64_t{end - begin} * plane.Width(), bandLow, bandHigh);
            std::lock_guard hold(lock);
            lo = std::min(lo, bandLow);
            hi = std::max(hi, bandHigh);
        },
        ThreadsForBytes(plane.Count() * 4));
    low = lo;
    high = hi;
}

int RangeClass(double low, double high) {
    if (low >= 0 && high <= 255) return rcByte;
    if (low >= -32768 && high <= 32767) return rcInt16;
    if (low >= 0 && high <= 65535) return rcUInt16;
    if (low >= -2147483648.0 && high <= 2147483647.0) return rcInt32;
    return rcFloat;
}

int BitpixOfCode(int code) {
    switch (code) {
    case fbUInt8: return 8;
    case fbInt16:
    case fbUInt16: return 16;
    case fbInt32: return 32;
    default: return -32;
    }
}

// Whether every value of planes of these range classes fits the save code; none for code 0.
bool CodeHolds(int code, int classes, bool negative) {
    switch (code) {
    case fbUInt8: return classes == rcByte;
    case fbInt16: return classes <= 3;
    case fbUInt16: return classes <= 7 && !negative;
    case fbInt32: return classes <= 15;
    case fbFloat32: return true;
    default: return false;
    }
}

// count samples in the file form of the code.
void EncodeSamples(const float* p, int64_t count, int code, uint8_t* out) {
    switch (code) {
    case fbUInt8: EncodeUInt8(p, count, out); break;
    case fbInt16: EncodeInt16(p, count, 0, out); break;
    case fbUInt16: EncodeInt16(p, count, 32768, out); break;
    case fbInt32: EncodeInt32(p, count, out); break;
    default: EncodeFloat32(p, count, out); break;
    }
}

bool WritePlane(TReplacingFile& out, const TBWImage& plane, int code, std::vector<uint8_t>& buffer) {
    const int sampleBytes = std::abs(BitpixOfCode(code)) / 8;
    const int64_t chunk = static_cast<int64_t>(buffer.size()) / sampleBytes;
    for (int64_t first = 0; first < plane.Count(); first += chunk) {
        const int64_t n = std::min(chunk, plane.Count() - first);
        EncodeSamples(plane.Data() + first, n, code, buffer.data());
        if (!out.Write(buffer.data(), static_cast<size_t>(n * sampleBytes))) return false;
    }
    return true;
}

// FITS headers are ASCII: every byte outside 32..126, or every UTF-8 sequence, becomes one "?".
std::string AsciiCard(std::string_view card) {
    std::string ascii;
    ascii.reserve(card.size());
    for (size_t i = 0; i < card.size();) {
        const auto c = static_cast<unsigned char>(card[i++]);
        if (c >= 32 && c <= 126) {
            ascii += static_cast<char>(c);
            continue;
        }
        ascii += '?';
        if (c >= 0xC0)
            while (i < card.size() && (static_cast<unsigned char>(card[i]) & 0xC0) == 0x80) ++i;
    }
    return ascii;
}

void DeleteAllFitsKeys(TFitsStrings& header, std::string_view key) {
    while (HasFitsKey(header, key)) DeleteFitsKey(header, key);
}

// Cards a saved file must not carry: checksums of other data, and a blank value, which has no
// meaning for floating-point data.
void DropStaleCards(TFitsStrings& header, int code) {
    DeleteAllFitsKeys(header, "CHECKSUM");
    DeleteAllFitsKeys(header, "DATASUM");
    if (code == fbFloat32) DeleteAllFitsKeys(header, "BLANK");
}

} // namespace

int ChooseFitsBitpix(const TQImage& image, int wanted) {
    if (image.RealFloat) return fbFloat32;
    int classes = 0;
    bool negative = false;
    for (int index = 1; index <= image.PlaneCount(); ++index) {
        double low = 0, high = 0;
        ExactRange(*image.Plane(index), low, high);
        classes |= RangeClass(low, high);
        negative = negative || low < 0;
    }
    if (CodeHolds(wanted, classes, negative)) return wanted;
    if (classes == rcByte) return fbUInt8;
    if (classes <= 3) return fbInt16;
    if (classes <= 7) return (classes & rcInt16) && negative ? fbInt32 : fbUInt16;
    if (classes <= 15) return fbInt32;
    return fbFloat32;
}

bool SaveFitsFile(TQImage& image, const std::string& fileName, int wanted) {
    const int code = ChooseFitsBitpix(image, wanted);
    TFitsStrings& header = image.Header();
    WriteFitsGeometry(header, image.GetWidth(), image.GetHeight(), BitpixOfCode(code), image.IsColor());
    if (code == fbUInt16) SetFitsBzero(header, 32768);
    DropStaleCards(header, code);
    TFitsStrings written;
    for (const std::string& card : header) written.Add(AsciiCard(card));

    TReplacingFile out(fileName);
    if (!out.Write(FitsHeaderBlocks(written))) return false;
    std::vector<uint8_t> buffer(kChunkBytes);
    if (image.IsColor()) {
        for (int index : {2, 1, 3})
            if (!WritePlane(out, *image.Plane(index), code, buffer)) return false;
    } else if (!WritePlane(out, image.Plane1(), code, buffer)) {
        return false;
    }
    const int64_t dataBytes = image.GetPixelCount() * image.PlaneCount() * (std::abs(BitpixOfCode(code)) / 8);
    const int64_t rest = dataBytes % kFitsBlockSize;
    if (rest != 0 && !out.Write(std::string(static_cast<size_t>(kFitsBlockSize - rest), '\0'))) return false;
    return out.Commit();
}
