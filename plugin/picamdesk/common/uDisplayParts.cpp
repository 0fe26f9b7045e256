#include "plugin/picamdesk/common/uDisplayParts.h"

#include <QPainter>

#include <algorithm>
#include <numeric>

namespace {

// The buffers keep this slack beyond their pixels, as the frame readers write whole blocks.
constexpr size_t kSlackPixels = 8200 / sizeof(uint16_t);

} // namespace

void TGrayTone::Allocate() {
    stride_ = (width_ + 3) / 4 * 4;
    bytes_.assign(static_cast<size_t>(stride_) * (height_ + 1), 0);
    SetGreyPalette();
}

void TGrayTone::SetWidth(int width) { SetSize(width, height_); }
void TGrayTone::SetHeight(int height) { SetSize(width_, height); }

void TGrayTone::SetSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    Allocate();
}

void TGrayTone::SetPixel(int x, int y, uint16_t value) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    bytes_[static_cast<size_t>(x) + static_cast<size_t>(y) * stride_] = static_cast<uint8_t>(value / 256);
}

void TGrayTone::SetGreyPalette() {
    palette_.resize(256);
    for (int i = 0; i < 256; ++i) palette_[i] = qRgb(i, i, i);
}

void TGrayTone::SetPaletteEntry(int index, uint32_t colour) {
    if (index < 0 || index > 255) return;
    palette_[index] = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QImage TGrayTone::Image() const {
    QImage rows(bytes_.data(), width_, height_, stride_, QImage::Format_Indexed8);
    rows.setColorTable(palette_);
    return rows.mirrored(false, true);
}

void TGrayTone::Draw(QPainter& painter, int x, int y, int width, int height) const {
    painter.drawImage(QRect(x, y, width, height), Image());
}

void TDualmap::SetSize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    tone_.SetSize(width_, height_);
    image_.assign(static_cast<size_t>(PixelCount()) + kSlackPixels, 0);
    dark_.assign(static_cast<size_t>(PixelCount()) + kSlackPixels, 0);
}

void TDualmap::SetPixel(int x, int y, uint16_t value) {
    if (Inside(x, y)) image_[Index(x, y)] = value;
}

uint16_t TDualmap::Pixel(int x, int y) const { return Inside(x, y) ? image_[Index(x, y)] : 0; }

uint16_t TDualmap::MirroredPixel(int x, int y) const {
    auto reflect = [](int c, int size) {
        if (c < 0) c = -c;
        if (c >= size) c = std::max(2 * size - c - 1, 0);
        return std::min(c, size - 1);
    };
    return image_[Index(reflect(x, width_), reflect(y, height_))];
}

void TDualmap::MinMax(uint16_t& minimum, uint16_t& maximum) const {
    const auto [low, high] = std::minmax_element(image_.begin(), image_.begin() + PixelCount());
    minimum = *low;
    maximum = *high;
}

void TDualmap::SetDisplayRange(int low, int high) {
    const int lo = std::clamp(low, 0, 65535), hi = std::clamp(high, 0, 65535);
    if (lo == 0 && hi == 65535) {
        std::iota(table_.begin(), table_.end(), uint16_t{0});
    } else if (lo < hi) {
        const float f = 65534.9f / static_cast<float>(hi - lo);
        std::fill(table_.begin(), table_.begin() + lo + 1, uint16_t{0});
        std::fill(table_.begin() + hi, table_.end(), uint16_t{65535});
        for (int j = lo; j < hi; ++j) table_[j] = static_cast<uint16_t>(static_cast<float>(j - lo) * f);
    } else {
        std::fill(table_.begin(), table_.begin() + lo, uint16_t{0});
        std::fill(table_.begin() + lo + 1, table_.end(), uint16_t{65535});
        table_[lo] = static_cast<uint16_t>(lo);
    }
}

void TDualmap::Render() {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) tone_.SetPixel(x, y, table_[image_[Index(x, y)]]);
}

void TDualmap::StoreDark() {
    std::copy(image_.begin(), image_.begin() + PixelCount(), dark_.begin());
    MinMax(darkMinimum_, darkMaximum_);
}

void TDualmap::FlipHorizontal() {
    for (int y = 0; y < height_; ++y) std::reverse(image_.begin() + Index(0, y), image_.begin() + Index(0, y) + width_);
}

void TDualmap::FlipVertical() {
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(image_.begin() + Index(0, y), image_.begin() + Index(0, y) + width_,
                         image_.begin() + Index(0, height_ - 1 - y));
}

double TDualmap::Mean() const {
    const uint64_t sum = std::accumulate(image_.begin(), image_.begin() + PixelCount(), uint64_t{0});
    return static_cast<double>(sum) / PixelCount();
}

void TDualmap::SetPalette(int mode) {
    palette_ = mode;
    tone_.SetGreyPalette();
    if (mode != kHeatPalette) return;
    // Platform colours, 0x00BBGGRR.
    auto rgb = [](int r, int g, int b) { return static_cast<uint32_t>(r | g << 8 | b << 16); };
    for (int i = 0; i <= 85; ++i) tone_.SetPaletteEntry(i, rgb(3 * i, 0, 0));
    for (int i = 86; i <= 170; ++i) tone_.SetPaletteEntry(i, rgb(255, 3 * (i - 86), 0));
    for (int i = 171; i <= 254; ++i) tone_.SetPaletteEntry(i, rgb(255, 255, 3 * (i - 171)));
    tone_.SetPaletteEntry(255, rgb(255, 255, 255));
}
