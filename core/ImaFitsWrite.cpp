#include "core/ImaFits.h"

#include "core/ImaColor.h"
#include "core/ImaFitsKeys.h"
#include "core/LibSafeFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Range classes of a plane, combined by OR over the planes of a colour image.
enum : int { rcByte = 1, rcInt16 = 2, rcUInt16 = 4, rcInt32 = 8, rcFloat = 16 };

void ExactRange(const TBWImage& plane, double& low, double& high) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    const float* p = plane.Data();
    for (int64_t i = 0, n = plane.Count(); i < n; ++i) {
        lo = std::min(lo, p[i]);
        hi = std::max(hi, p[i]);
    }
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

// The integer stored for a value: rounded half to even and kept inside the type's range. NaN is
// stored as 0, whatever the offset of the type.
template <class T> T StoredInteger(float v, double offset) {
    const double r = std::nearbyint((std::isnan(v) ? 0.0 : static_cast<double>(v)) - offset);
    if (r < static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r > static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

template <class T> void PutBigEndian(uint8_t* out, T value) {
    using U = std::make_unsigned_t<T>;
    auto u = static_cast<U>(value);
    for (int b = sizeof(T) - 1; b >= 0; --b) {
        out[b] = static_cast<uint8_t>(u & 0xFF);
        if constexpr (sizeof(T) > 1) u = static_cast<U>(u >> 8);
    }
}

// count samples in the file form of the code.
void EncodeSamples(const float* p, int64_t count, int code, uint8_t* out) {
    switch (code) {
    case fbUInt8:
        for (int64_t i = 0; i < count; ++i) out[i] = StoredInteger<uint8_t>(p[i], 0);
        break;
    case fbInt16:
    case fbUInt16: {
        const double offset = code == fbUInt16 ? 32768 : 0;
        for (int64_t i = 0; i < count; ++i) PutBigEndian(out + 2 * i, StoredInteger<int16_t>(p[i], offset));
        break;
    }
    case fbInt32:
        for (int64_t i = 0; i < count; ++i) PutBigEndian(out + 4 * i, StoredInteger<int32_t>(p[i], 0));
        break;
    default:
        for (int64_t i = 0; i < count; ++i) PutBigEndian(out + 4 * i, std::bit_cast<uint32_t>(p[i]));
        break;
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

} // namespace

int ChooseFitsBitpix(const TQImage& image) {
    if (image.RealFloat) return fbFloat32;
    int classes = 0;
    bool negative = false;
    for (int index = 1; index <= image.PlaneCount(); ++index) {
        double low = 0, high = 0;
        ExactRange(*image.Plane(index), low, high);
        classes |= RangeClass(low, high);
        negative = negative || low < 0;
    }
    if (classes == rcByte) return fbUInt8;
    if (classes <= 3) return fbInt16;
    if (classes <= 7) return (classes & rcInt16) && negative ? fbInt32 : fbUInt16;
    if (classes <= 15) return fbInt32;
    return fbFloat32;
}

bool SaveFitsFile(TQImage& image, const std::string& fileName) {
    const int code = ChooseFitsBitpix(image);
    TFitsStrings& header = image.Header();
    WriteFitsGeometry(header, image.GetWidth(), image.GetHeight(), BitpixOfCode(code), image.IsColor());
    if (code == fbUInt16) SetFitsBzero(header, 32768);

    TReplacingFile out(fileName);
    if (!out.Write(FitsHeaderBlocks(header))) return false;
    std::vector<uint8_t> buffer(1 << 20);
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
