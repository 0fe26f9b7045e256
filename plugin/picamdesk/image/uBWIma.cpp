#include "plugin/picamdesk/image/uBWIma.h"

#include "plugin/picamdesk/image/uFitsStr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

std::atomic<int> viewsMade{0};

int Reflect(int c, int size) {
    if (c < 0) c = -c;
    if (c > size - 1) c = std::max(2 * size - c - 2, 0);
    return std::min(c, size - 1);
}

float Median(std::vector<float>& values) {
    const int middle = static_cast<int>(values.size()) / 2;
    SelectFloat(values.data(), 0, static_cast<int>(values.size()) - 1, middle);
    return values[static_cast<size_t>(middle)];
}

} // namespace

TBWImageView::TBWImageView() : identity_(++viewsMade) {}

void TBWImageView::Attach(int width, int height, float* pixels) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    pixels_ = pixels;
}

float TBWImageView::Pixel(int x, int y) const { return Inside(x, y) ? At(x, y) : 0; }

void TBWImageView::SetPixel(int x, int y, float value) {
    if (Inside(x, y)) pixels_[x + static_cast<int64_t>(y) * width_] = value;
}

float TBWImageView::MirroredPixel(int x, int y) const { return Pixel(Reflect(x, width_), Reflect(y, height_)); }

float TBWImageView::SmoothedPixel(int x, int y) const {
    x = std::clamp(x, 0, std::max(width_ - 2, 0));
    y = std::clamp(y, 0, std::max(height_ - 2, 0));
    float block[4] = {Pixel(x, y), Pixel(x + 1, y), Pixel(x, y + 1), Pixel(x + 1, y + 1)};
    std::sort(block, block + 4);
    return block[0] + block[1] + block[2];
}

void TBWImageView::CopyRow(int x, int y, int n, int destinationStart, float* destination) const {
    const bool inside = x >= 0 && x + n <= width_ && y >= 0 && y < height_;
    for (int i = 0; i < n; ++i)
        destination[destinationStart + i] = inside ? Pixel(x + i, y) : MirroredPixel(x + i, y);
}

float TBWImageView::MedianValue(int x, int y, int size) const {
    if (size == 1) return Pixel(x, y);
    if (size < 2 || size > 99) return 0;
    std::vector<float> box;
    box.reserve(static_cast<size_t>(size) * size);
    const int start = -(size / 2);
    for (int dy = start; dy < start + size; ++dy)
        for (int dx = start; dx < start + size; ++dx) box.push_back(MirroredPixel(x + dx, y + dy));
    return Median(box);
}

void TBWImageView::SumAndSigma(double& sum, double& sigma) const {
    sum = sigma = 0;
    if (pixels_ == nullptr) return;
    double squares = 0;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        sum += pixels_[i];
        squares += static_cast<double>(pixels_[i]) * pixels_[i];
    }
    sigma = std::sqrt(std::max(squares / n - sum * sum / (static_cast<double>(n) * n), 0.0));
}

void TBWImageView::MinMaxClean(float& minimum, float& maximum) {
    if (pixels_ != nullptr)
        for (int i = 0; i < Count(); ++i)
            if (!(std::fabs(pixels_[i]) <= 1e25f)) pixels_[i] = 0;
    MinMax(minimum, maximum);
}

void TBWImageView::MinMax(float& minimum, float& maximum) const {
    minimum = maximum = 0;
    if (pixels_ == nullptr) return;
    const auto [low, high] = std::minmax_element(pixels_, pixels_ + Count());
    minimum = *low;
    maximum = *high;
}

float TBWImageView::MedianEstimate() const {
    if (pixels_ == nullptr) return 0;
    if (width_ < 8 && height_ < 8) return MedianValue(width_ / 2, height_ / 2, (width_ + height_) / 2);
    const int step = Count() / 5000 + 1;
    const int cx = width_ / 2, cy = height_ / 2;
    std::vector<float> samples;
    for (int i = 0; i < Count(); i += step) {
        const int x = i % width_, y = i / width_;
        if (std::abs(x - cx) > width_ / 4 || std::abs(y - cy) > height_ / 4) samples.push_back(pixels_[i]);
    }
    return samples.size() < 2 ? pixels_[0] : Median(samples);
}

void TBWImageView::LocalBackground(int x, int y, int inner, int box, bool evenOnly, float& median, float& noise) const {
    median = 0;
    noise = 1;
    if (box >= 100 || inner >= box) return;
    std::vector<float> samples;
    const int half = box / 2, gap = inner / 2;
    for (int dy = -half; dy < box - half; ++dy)
        for (int dx = -half; dx < box - half; ++dx) {
            if (std::abs(dx) <= gap || std::abs(dy) <= gap) continue;
            if (evenOnly && (dx % 2 != 0 || dy % 2 != 0)) continue;
            samples.push_back(MirroredPixel(x + dx, y + dy));
        }
    if (samples.empty()) return;
    SortFloats(samples.data(), 0, static_cast<int>(samples.size()) - 1);
    const size_t n = samples.size();
    median = samples[n / 2];
    noise = samples[2 * n / 3] - samples[n / 3];
    if (!(noise > 0)) noise = 1;
}
