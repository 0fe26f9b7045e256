#include "core/uBmpMng.h"

#include "core/LibBitmap.h"
#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace {

void PutLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v) {
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

uint32_t RowBytes(int width, int bytesPerPixel) { return (static_cast<uint32_t>(width) * bytesPerPixel + 3) & ~3u; }

// Pixel (x, y) of a canvas whose rows count from the top; nullptr outside.
uint8_t* CanvasPixel(TBitmap& bitmap, int x, int y) {
    if (x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return nullptr;
    return bitmap.ScanLine(y) + static_cast<std::size_t>(x) * bitmap.BytesPerPixel();
}

bool AnyChannelBright(const uint8_t* p) { return p != nullptr && (p[0] >= 180 || p[1] >= 180 || p[2] >= 180); }

} // namespace

void TBmpManager::Attach(const TBitmap& bitmap) {
    bitmap_ = &bitmap;
    width_ = bitmap.Width();
    height_ = bitmap.Height();
    bytesPerPixel_ = bitmap.BytesPerPixel();
    fill_ = -1;
}

void TBmpManager::GetRGB(int x, int y, uint8_t& blue, uint8_t& green, uint8_t& red) const {
    blue = green = red = 0;
    if (bitmap_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const uint8_t* p = bitmap_->Row(y) + static_cast<std::size_t>(x) * bytesPerPixel_;
    blue = p[0];
    green = p[1];
    red = p[2];
}

bool TBmpManager::PutByte(TReplacingFile& file, uint8_t byte, bool flush) {
    bool ok = true;
    if (fill_ + 1 >= static_cast<int>(sizeof buffer_) || flush) {
        if (fill_ >= 0) ok = file.Write(buffer_, static_cast<std::size_t>(fill_ + 1));
        fill_ = -1;
    }
    if (!flush) buffer_[++fill_] = byte;
    return ok;
}

bool TBmpManager::SaveToFile(const std::string& fileName, bool grey) {
    if (bitmap_ == nullptr) return false;
    const int fileBytesPerPixel = grey ? 1 : 3;
    const uint32_t rowBytes = RowBytes(width_, fileBytesPerPixel);
    const uint32_t dataOffset = grey ? 1078 : 54;
    const uint32_t imageSize = rowBytes * static_cast<uint32_t>(height_);

    uint8_t headers[54] = {'B', 'M'};
    PutLE32(headers + 2, dataOffset + imageSize);
    PutLE32(headers + 10, dataOffset);
    PutLE32(headers + 14, 40);
    PutLE32(headers + 18, static_cast<uint32_t>(width_));
    PutLE32(headers + 22, static_cast<uint32_t>(height_));
    PutLE16(headers + 26, 1);
    PutLE16(headers + 28, grey ? 8 : 24);
    PutLE32(headers + 34, imageSize);
    PutLE32(headers + 46, grey ? 256 : 0);

    TReplacingFile file(fileName);
    if (!file.IsOpen() || !file.Write(headers, sizeof headers)) return false;
    if (grey) {
        uint8_t palette[1024];
        for (int i = 0; i < 256; ++i) PutLE32(palette + 4 * i, static_cast<uint32_t>(i) * 0x010101u);
        if (!file.Write(palette, sizeof palette)) return false;
    }
    fill_ = -1;
    bool ok = true;
    const uint32_t padding = rowBytes - static_cast<uint32_t>(width_) * fileBytesPerPixel;
    for (int y = 0; y < height_ && ok; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint8_t blue, green, red;
            GetRGB(x, y, blue, green, red);
            if (grey) {
                ok = PutByte(file, static_cast<uint8_t>((77 * red + 151 * green + 28 * blue) / 256), false) && ok;
            } else {
                ok = PutByte(file, blue, false) && ok;
                ok = PutByte(file, green, false) && ok;
                ok = PutByte(file, red, false) && ok;
            }
        }
        for (uint32_t i = 0; i < padding; ++i) ok = PutByte(file, 0, false) && ok;
    }
    ok = PutByte(file, 0, true) && ok;
    return ok && file.Commit();
}

bool SaveBitmapAsBmp(const TBitmap& bitmap, const std::string& fileName, bool colour) {
    TBmpManager manager;
    manager.Attach(bitmap);
    return manager.SaveToFile(fileName, !colour);
}

bool BitmapIsColor(const TBitmap& bitmap) {
    const int bpp = bitmap.BytesPerPixel();
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* p = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += bpp)
            if (p[0] != p[1] || p[1] != p[2]) return true;
    }
    return false;
}

void FadeBitmap(const TBitmap& source, TBitmap& target, uint32_t transparentColour, bool grey) {
    if (target.Width() != source.Width() || target.Height() != source.Height() || target.Format() != source.Format())
        target.SetSize(source.Width(), source.Height(), source.Format());
    if (source.Empty() || target.Empty()) return;
    const int top = source.Height() - 1;
    target.SetPixel(0, top, source.GetPixel(0, top));

    const uint32_t face = GetSystemColor(COLOR_BTNFACE);
    const int faceRed = static_cast<int>(face & 0xFF), faceGreen = static_cast<int>(face >> 8 & 0xFF),
              faceBlue = static_cast<int>(face >> 16 & 0xFF);
    // Bitmap pixels are 0x00RRGGBB, the transparent colour a platform colour.
    const uint32_t transparent = (transparentColour & 0xFF) << 16 | (transparentColour & 0xFF00) |
                                 (transparentColour >> 16 & 0xFF);
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x) {
            const uint32_t pixel = source.GetPixel(x, y);
            if (pixel == transparent) continue;
            int red = static_cast<int>(pixel >> 16 & 0xFF), green = static_cast<int>(pixel >> 8 & 0xFF),
                blue = static_cast<int>(pixel & 0xFF);
            if (grey) {
                const int level = (red + 5 * green + 2 * blue) / 8;
                red = (5 * level + 11 * faceRed) / 16;
                green = (5 * level + 11 * faceGreen) / 16;
                blue = (5 * level + 11 * faceBlue) / 16;
            } else {
                red = (4 * red + faceRed) / 5;
                green = (4 * green + faceGreen) / 5;
                blue = (4 * blue + faceBlue) / 5;
            }
            target.SetPixel(x, y, static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                                      static_cast<uint32_t>(blue));
        }
}

void PlotAAPixel(TBitmap& bitmap, int x, int y, double coverage) {
    uint8_t* p = CanvasPixel(bitmap, x, y);
    if (p == nullptr || coverage < 0) return;
    const bool darken = AnyChannelBright(p) || AnyChannelBright(CanvasPixel(bitmap, x + 1, y + 1));
    const double d = darken ? -std::nearbyint(coverage * 170 * 170) : std::nearbyint(coverage * 180 * 180);
    for (int i = 0; i < 3; ++i) {
        const double v = std::nearbyint(std::sqrt(std::max(0.0, static_cast<double>(p[i] * p[i]) + d)));
        p[i] = static_cast<uint8_t>(std::min(255.0, v));
    }
}

void DrawAALine(TBitmap& bitmap, double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    if (steep) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Fixed point, 4096 steps per pixel, along the major axis (a) and the minor axis (b).
    // Far-off end points are held where the fixed-point products cannot overflow.
    const auto fixed = [](double v) { return static_cast<int64_t>(std::nearbyint(std::clamp(v, -1e9, 1e9) * 4096)); };
    const int64_t a1 = fixed(x1), a2 = fixed(x2), b1 = fixed(y1), b2 = fixed(y2);
    if (a2 == a1) return;
    const int64_t slope = (b2 - b1) * 4096 / (a2 - a1);
    const auto plot = [&](int64_t a, int64_t b, double coverage) {
        const int major = static_cast<int>(a), minor = static_cast<int>(b);
        if (steep)
            PlotAAPixel(bitmap, minor, major, coverage);
        else
            PlotAAPixel(bitmap, major, minor, coverage);
    };
    // An end covers its pixel along the major axis by weight (1/4096 steps), split across the two
    // pixels that straddle the line by the minor-axis fraction.
    const auto plotEnd = [&](int64_t a, int64_t b, int64_t weight) {
        const int64_t fraction = b & 4095;
        plot(a >> 12, b >> 12, static_cast<double>((4096 - fraction) * weight) / (1 << 24));
        plot(a >> 12, (b >> 12) + 1, static_cast<double>(fraction * weight) / (1 << 24));
    };
    const int64_t first = a1 >> 12, last = a2 >> 12;
    if (first == last) {
        plotEnd(a1, (b1 + b2) / 2, a2 - a1);
        return;
    }
    plotEnd(a1, b1, 4096 - (a1 & 4095));
    plotEnd(a2, b2, a2 & 4095);
    // Skip the columns that lie far outside the bitmap.
    const int64_t extent = std::max(bitmap.Width(), bitmap.Height()) + 1;
    for (int64_t column = std::max(first + 1, int64_t{-1}); column < last && column <= extent; ++column) {
        const int64_t b = b1 + slope * ((column << 12) - a1) / 4096;
        const int64_t c = (b & 4095) >> 6;
        plot(column, b >> 12, static_cast<double>(63 - c) / 63);
        plot(column, (b >> 12) + 1, static_cast<double>(c) / 63);
    }
}

int64_t ZCompress(uint8_t* target, std::size_t targetSize, const uint8_t* source, std::size_t sourceSize) {
    uLongf written = targetSize;
    if (compress2(target, &written, source, sourceSize, Z_DEFAULT_COMPRESSION) != Z_OK || written == 0) return -1;
    return static_cast<int64_t>(written);
}

int64_t ZUncompress(uint8_t* target, std::size_t targetSize, const uint8_t* source, std::size_t sourceSize) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return -1;
    stream.next_in = const_cast<Bytef*>(source);
    stream.next_out = target;
    // zlib counts in 32-bit units; feed larger sizes in pieces.
    constexpr std::size_t kPiece = 1u << 30;
    std::size_t inLeft = sourceSize, outLeft = targetSize;
    int result = Z_OK;
    while (result == Z_OK && outLeft > 0) {
        if (stream.avail_in == 0) {
            if (inLeft == 0) break;
            stream.avail_in = static_cast<uInt>(std::min(inLeft, kPiece));
            inLeft -= stream.avail_in;
        }
        const uInt outPiece = static_cast<uInt>(std::min(outLeft, kPiece));
        stream.avail_out = outPiece;
        result = inflate(&stream, Z_NO_FLUSH);
        outLeft -= outPiece - stream.avail_out;
    }
    inflateEnd(&stream);
    const bool complete = result == Z_STREAM_END || (result == Z_OK && outLeft == 0);
    return complete ? static_cast<int64_t>(targetSize - outLeft) : -1;
}
