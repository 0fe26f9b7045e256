#include "core/ImaFits.h"

#include "core/ImaColor.h"
#include "core/ImaFitsKeys.h"
#include "core/LibStrings.h"
#include "core/uVelmorix.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

bool HasFitsExtension(const std::string& fileName) {
    const size_t dot = fileName.find_last_of("./");
    if (dot == std::string::npos || fileName[dot] != '.') return false;
    const std::string ext = UpperCaseAscii(std::string_view(fileName).substr(dot));
    return ext == ".FITS" || ext == ".FIT" || ext == ".FTS";
}

int SampleBytes(int type) {
    switch (type) {
    case rsUInt8: return 1;
    case rsInt16:
    case rsUInt16: return 2;
    case rsInt32:
    case rsUInt32:
    case rsFloat32: return 4;
    case rsInt64:
    case rsFloat64: return 8;
    default: return 0;
    }
}

// The raw type of a BITPIX code; -1 for a code no sample type belongs to.
int RawTypeOfCode(int code, bool unsigned16) {
    switch (code) {
    case 8: return rsUInt8;
    case 16: return unsigned16 ? rsUInt16 : rsInt16;
    case 32: return rsInt32;
    case 33: return rsFloat32;
    case 64: return rsInt64;
    case 65: return rsFloat64;
    default: return -1;
    }
}

bool ReadBytes(std::istream& file, void* target, int64_t size) {
    file.read(static_cast<char*>(target), static_cast<std::streamsize>(size));
    return file.gcount() == static_cast<std::streamsize>(size);
}

// Raw samples at the start of the plane's data block become floats in place.
void ConvertRawPlane(TBWImage& plane, int type, bool swap) {
    switch (type) {
    case rsUInt8: plane.ConvertUInt8(); break;
    case rsInt16: plane.ConvertInt16(swap); break;
    case rsUInt16: plane.ConvertUInt16(swap); break;
    case rsInt32: plane.ConvertInt32(swap); break;
    case rsUInt32: plane.ConvertUInt32(swap); break;
    case rsFloat32:
        if (swap) plane.SwapFloat32();
        break;
    default: break;
    }
}

// A double beyond the float range becomes an infinity rather than an undefined conversion.
float NarrowToFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

bool ReadPlane64(std::istream& file, TBWImage& plane, int type) {
    const int width = plane.Width();
    std::vector<uint64_t> row(static_cast<size_t>(width));
    for (int y = 0; y < plane.Height(); ++y) {
        if (!ReadBytes(file, row.data(), static_cast<int64_t>(width) * 8)) return false;
        float* out = plane.PixelAddr(0, y);
        for (int x = 0; x < width; ++x) {
            const uint64_t bits = __builtin_bswap64(row[static_cast<size_t>(x)]);
            out[x] = type == rsInt64 ? static_cast<float>(std::bit_cast<int64_t>(bits))
                                     : NarrowToFloat(std::bit_cast<double>(bits));
        }
    }
    return true;
}

int64_t StreamSize(std::istream& file) {
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    return size < 0 ? 0 : static_cast<int64_t>(size);
}

} // namespace

bool ReadFitsPlane(std::istream& file, TBWImage& plane, int type, bool swap) {
    if (!plane.IsAllocated()) return false;
    if (type == rsInt64 || type == rsFloat64) return ReadPlane64(file, plane, type);
    const int bytes = SampleBytes(type);
    if (bytes == 0) return false;
    const bool complete = ReadBytes(file, plane.Data(), plane.Count() * bytes);
    ConvertRawPlane(plane, type, swap);
    return complete;
}

bool ReadInterleavedRGB(std::istream& file, TQImage& image, int type, bool reversed, bool swap,
                        int samplesPerPixel) {
    const int bytes = type == rsInt64 || type == rsFloat64 ? 0 : SampleBytes(type);
    if (!image.IsColor() || bytes == 0 || samplesPerPixel < 3) return false;
    TBWImage* planes[3] = {&image.RedPlane(), &image.Plane1(), &image.BluePlane()};
    if (reversed) std::swap(planes[0], planes[2]);
    const int width = image.GetWidth();
    const size_t pixelBytes = static_cast<size_t>(samplesPerPixel) * bytes;
    std::vector<uint8_t> row(static_cast<size_t>(width) * pixelBytes);
    bool complete = true;
    for (int y = 0; y < image.GetHeight() && complete; ++y) {
        complete = ReadBytes(file, row.data(), static_cast<int64_t>(row.size()));
        const size_t first = static_cast<size_t>(y) * width * bytes;
        for (int c = 0; c < 3; ++c) {
            auto* raw = reinterpret_cast<uint8_t*>(planes[c]->Data()) + first;
            for (int x = 0; x < width; ++x)
                std::memcpy(raw + static_cast<size_t>(x) * bytes, row.data() + x * pixelBytes + c * bytes,
                            static_cast<size_t>(bytes));
        }
    }
    for (TBWImage* plane : planes) ConvertRawPlane(*plane, type, swap);
    return complete;
}

void LoadFitsFile(TQImage& image, const std::string& fileName) {
    if (!HasFitsExtension(fileName)) return;
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return;
    int blocks = 0;
    if (!ReadFitsHeader(image.Header(), file, blocks)) return;
    const TFitsGeometry g = ParseFitsGeometry(image.Header());
    if (g.naxis1 <= 0 || g.naxis2 <= 0) return;
    const bool unsigned16 = Options().File.AllowUnsignedFITS && !HasFitsKey(image.Header(), "BZERO");
    const int type = RawTypeOfCode(g.code, unsigned16);
    // A BITPIX without a sample type would leave the planes without file data.
    if ((g.naxis != 2 && g.naxis != 3) || type < 0) {
        image.AddFlags(sfFailed | sfBadHeader);
        return;
    }
    if (g.naxis1 > kMaxImageSide || g.naxis2 > kMaxImageSide) {
        image.AddFlags(sfFailed | sfTooLarge);
        return;
    }
    const bool colour = g.naxis == 3;
    file.clear();
    const int64_t dataStart = static_cast<int64_t>(blocks) * kFitsBlockSize;
    const int64_t dataBytes = int64_t{g.naxis1} * g.naxis2 * SampleBytes(type) * (colour ? 3 : 1);
    // Data that end early would leave pixels without file values.
    if (StreamSize(file) < dataStart + dataBytes) {
        image.AddFlags(sfFailed | sfBadHeader);
        return;
    }
    image.Allocate(g.naxis1, g.naxis2, colour);
    file.seekg(dataStart);
    bool complete = true;
    if (colour) {
        for (int index : {2, 1, 3}) complete = complete && ReadFitsPlane(file, *image.Plane(index), type, true);
    } else {
        complete = ReadFitsPlane(file, image.Plane1(), type, true);
    }
    if (!complete) {
        image.AddFlags(sfFailed | sfBadHeader);
        return;
    }
    // Scaled integers keep their fractions.
    image.RealFloat = g.code == 33 || g.code == 65 || g.bscale != 1 || g.bzero != std::trunc(g.bzero);
    image.ScaleOffset(NarrowToFloat(g.bscale), NarrowToFloat(g.bzero));
    image.ReadSolution();
    image.AddFlags(sfRecognised | sfHeaderKeys);
}
