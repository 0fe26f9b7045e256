// The TIFF writers: little-endian, one uncompressed strip, top row first.
#include "core/uTiff.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"
#include "core/LibSafeFile.h"

#include <functional>
#include <vector>

namespace {

enum : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

struct TTiffEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    uint32_t Value;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Fills one picture row (0 is the top row) with samples: bits / 8 bytes each, little-endian.
using TRowWriter = std::function<void(int row, uint8_t* samples)>;

bool WriteTiff(const std::string& fileName, int width, int height, int samples, int bits, const TRowWriter& fillRow) {
    const uint64_t rowBytes = static_cast<uint64_t>(width) * samples * (bits / 8);
    const uint64_t dataBytes = rowBytes * static_cast<uint64_t>(height);
    if (width <= 0 || height <= 0 || dataBytes > UINT32_MAX - 4096) return false;
    constexpr uint32_t kEntries = 13, kDirectory = 8;
    // After the directory: the per-sample bit counts, then the two resolutions, then the strip.
    const uint32_t bitsAt = kDirectory + 2 + 12 * kEntries + 4;
    const uint32_t resolutionAt = bitsAt + 8;
    const uint32_t stripAt = resolutionAt + 16;
    const bool rgb = samples == 3;
    const TTiffEntry entries[kEntries] = {
        {256, kLong, 1, static_cast<uint32_t>(width)},
        {257, kLong, 1, static_cast<uint32_t>(height)},
        {258, kShort, static_cast<uint32_t>(samples), rgb ? bitsAt : static_cast<uint32_t>(bits)},
        {259, kShort, 1, 1},
        {262, kShort, 1, rgb ? 2u : 1u},
        {273, kLong, 1, stripAt},
        {277, kShort, 1, static_cast<uint32_t>(samples)},
        {278, kLong, 1, static_cast<uint32_t>(height)},
        {279, kLong, 1, static_cast<uint32_t>(dataBytes)},
        {282, kRational, 1, resolutionAt},
        {283, kRational, 1, resolutionAt + 8},
        {284, kShort, 1, 1},
        {296, kShort, 1, 2},
    };
    std::vector<uint8_t> head = {'I', 'I', 42, 0};
    Put32(head, kDirectory);
    Put16(head, kEntries);
    for (const TTiffEntry& e : entries) {
        Put16(head, e.Tag);
        Put16(head, e.Type);
        Put32(head, e.Count);
        // A short value sits in the first two bytes of the field.
        if (e.Type == kShort && e.Count == 1) {
            Put16(head, e.Value);
            Put16(head, 0);
        } else {
            Put32(head, e.Value);
        }
    }
    Put32(head, 0);
    for (int i = 0; i < 4; ++i) Put16(head, i < 3 ? static_cast<uint32_t>(bits) : 0);
    for (int i = 0; i < 2; ++i) {
        Put32(head, 72);
        Put32(head, 1);
    }

    TReplacingFile file(fileName);
    if (!file.Write(head.data(), head.size())) return false;
    // Rows gathered into about a megabyte per write.
    const int rowsPerWrite = static_cast<int>(std::max<uint64_t>(1, (1u << 20) / rowBytes));
    std::vector<uint8_t> buffer(rowBytes * static_cast<std::size_t>(std::min(rowsPerWrite, height)));
    for (int first = 0; first < height; first += rowsPerWrite) {
        const int rows = std::min(rowsPerWrite, height - first);
        for (int r = 0; r < rows; ++r) fillRow(first + r, buffer.data() + rowBytes * static_cast<std::size_t>(r));
        if (!file.Write(buffer.data(), rowBytes * static_cast<std::size_t>(rows))) return false;
    }
    return file.Commit();
}

void PutSample(uint8_t*& out, int value, int bits) {
    *out++ = static_cast<uint8_t>(value);
    if (bits == 16) *out++ = static_cast<uint8_t>(value >> 8);
}

} // namespace

bool SaveTiffData(const TQImage& image, const std::string& fileName) {
    const int width = image.GetWidth(), height = image.GetHeight();
    const int bits = ChooseFitsBitpix(image) == fbUInt8 ? 8 : 16;
    const double top = bits == 8 ? 255 : 65535;
    const bool colour = image.IsColor();
    const auto sample = [&](const TBWImage& plane, int x, int y) {
        return static_cast<int>(RoundClamp(plane.GetPixel(x, y), 0, top));
    };
    return WriteTiff(fileName, width, height, colour ? 3 : 1, bits, [&](int row, uint8_t* out) {
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            if (colour) {
                PutSample(out, sample(image.RedPlane(), x, y), bits);
                PutSample(out, sample(image.Plane1(), x, y), bits);
                PutSample(out, sample(image.BluePlane(), x, y), bits);
            } else {
                PutSample(out, sample(image.Plane1(), x, y), bits);
            }
        }
    });
}

bool SaveTiffView(const TBitmap& bitmap, const std::string& fileName, bool sixteenBit) {
    const int bits = sixteenBit ? 16 : 8, scale = sixteenBit ? 257 : 1, step = bitmap.BytesPerPixel();
    return WriteTiff(fileName, bitmap.Width(), bitmap.Height(), 3, bits, [&](int row, uint8_t* out) {
        const uint8_t* p = bitmap.ScanLine(row);
        for (int x = 0; x < bitmap.Width(); ++x, p += step)
            for (int c = 2; c >= 0; --c) PutSample(out, p[c] * scale, bits);
    });
}
