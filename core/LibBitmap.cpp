#include "core/LibBitmap.h"

#include <cstring>

TBitmap::TBitmap(int width, int height, TPixelFormat format) { SetSize(width, height, format); }

TBitmap::TBitmap(const TBitmap& other) { *this = other; }

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this == &other) return *this;
    if (SetSize(other.width_, other.height_, other.format_) && other.bits_)
        std::memcpy(bits_.get(), other.bits_.get(), SizeBytes());
    return *this;
}

bool TBitmap::SetSize(int width, int height, TPixelFormat format) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    format_ = format;
    const std::size_t stride = (static_cast<std::size_t>(width) * BytesPerPixel() + 3) & ~std::size_t{3};
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    if (bytes == 0) {
        Clear();
        return true;
    }
    TPlaneArray<uint8_t> bits = AllocZeroedPlaneArray<uint8_t>(bytes);
    if (!bits) {
        Clear();
        return false;
    }
    bits_ = std::move(bits);
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
}

void TBitmap::Clear() {
    bits_.reset();
    width_ = height_ = 0;
    stride_ = 0;
}

uint32_t TBitmap::GetPixel(int x, int y) const {
    const uint8_t* p = Row(y) + static_cast<std::size_t>(x) * BytesPerPixel();
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

void TBitmap::SetPixel(int x, int y, uint32_t rgb) {
    uint8_t* p = Row(y) + static_cast<std::size_t>(x) * BytesPerPixel();
    p[0] = static_cast<uint8_t>(rgb);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb >> 16);
    if (format_ == TPixelFormat::pf32bit) p[3] = 0;
}
