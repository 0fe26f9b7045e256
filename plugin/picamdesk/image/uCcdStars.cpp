#include "plugin/picamdesk/image/uCcdStars.h"

#include "plugin/picamdesk/image/uBWIma.h"
#include "plugin/picamdesk/host/uCcdActive.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/common/uDisplayParts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// From the peak along one direction: the distance where the value falls below half, with the
// linear part of the last step.
template <class Value> double HalfWidthSide(Value value, double half, int steps) {
    int i = 1;
    while (i < steps && value(i) >= half) ++i;
    const double inside = value(i - 1), outside = value(i);
    const double fraction = inside > outside ? (inside - half) / (inside - outside) : 0.0;
    return i - 1 + std::clamp(fraction, 0.0, 1.0);
}

// Vertical and horizontal widths of the peak at (x, y) of a pixel source of that size.
template <class Pixel>
void HalfMaximumWidths(Pixel pixel, int width, int height, int x, int y, double background, double half,
                       double& vertical, double& horizontal) {
    vertical = horizontal = 0;
    if (x < 1 || y < 1 || x > width - 2 || y > height - 2) return;
    auto right = [&](int i) { return pixel(x + i, y) - background; };
    auto left = [&](int i) { return pixel(x - i, y) - background; };
    auto down = [&](int i) { return pixel(x, y + i) - background; };
    auto up = [&](int i) { return pixel(x, y - i) - background; };
    horizontal = HalfWidthSide(right, half, width - 1 - x) + HalfWidthSide(left, half, x);
    vertical = HalfWidthSide(down, half, height - 1 - y) + HalfWidthSide(up, half, y);
}

} // namespace

void BrightestPixel(const TDualmap& map, int& value, int& x, int& y) {
    const uint16_t* frame = map.Frame();
    const int n = map.PixelCount();
    const int at = static_cast<int>(std::max_element(frame, frame + n) - frame);
    value = n > 0 ? frame[at] : 0;
    x = map.Width() > 0 ? at % map.Width() : 0;
    y = map.Width() > 0 ? at / map.Width() : 0;
}

int LocalMedianBackground(const TDualmap& map, int x, int y, int box, int inner) {
    if (box >= 100) return 0;
    std::vector<int> samples;
    const int r = box / 2, skip = inner / 2;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (std::abs(dx) > skip && std::abs(dy) > skip) samples.push_back(map.MirroredPixel(x + dx, y + dy));
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

void MapCentroid(const TDualmap& map, int x, int y, int background, double& cx, double& cy) {
    double sum = 0, sx = 0, sy = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const double weight = std::max(0, map.Pixel(x + dx, y + dy) - background);
            sum += weight;
            sx += weight * dx;
            sy += weight * dy;
        }
    if (sum == 0) sum = 1;
    cx = x + sx / sum;
    cy = y + sy / sum;
}

void CentroidAt(const TDualmap& map, int x, int y, double& cx, double& cy) {
    MapCentroid(map, x, y, LocalMedianBackground(map, x, y), cx, cy);
}

void BrightestStarCentroid(const TDualmap& map, double& cx, double& cy) {
    int value = 0, x = 0, y = 0;
    BrightestPixel(map, value, x, y);
    CentroidAt(map, x, y, cx, cy);
}

void MapStarWidths(const TDualmap& map, int x, int y, int background, double& vertical, double& horizontal) {
    const int half = (map.Pixel(x, y) - background) / 2;
    HalfMaximumWidths([&](int px, int py) { return static_cast<double>(map.Pixel(px, py)); }, map.Width(), map.Height(),
                      x, y, background, half, vertical, horizontal);
}

void MapStarStats(const TDualmap& map, int& brightness, int& widthX10, int& heightX10) {
    int value = 0, x = 0, y = 0;
    BrightestPixel(map, value, x, y);
    const int background = LocalMedianBackground(map, x, y);
    std::array<int, 9> around{};
    for (int i = 0; i < 9; ++i) around[static_cast<size_t>(i)] = map.Pixel(x + i % 3 - 1, y + i / 3 - 1);
    std::sort(around.begin(), around.end(), std::greater<>());
    const int sum = around[0] + around[1] + around[2] + around[3] + around[4] - 5 * background;
    brightness = std::max(0, sum) / 10;
    if (brightness > 1000) brightness = (brightness + 5) / 10 * 10;
    double vertical = 0, horizontal = 0;
    MapStarWidths(map, x, y, background, vertical, horizontal);
    widthX10 = static_cast<int>(std::lround(horizontal * 10));
    heightX10 = static_cast<int>(std::lround(vertical * 10));
}

void RemoveHotPixels(TDualmap& map, int strength) {
    const int width = map.Width(), height = map.Height();
    if (width < 3 || height < 3) return;
    const double s = std::clamp(strength, 0, 100) / 100.0;
    const double factor = 3.5 * (8 / (8 * std::pow(s, 0.25) + 1) + 1.0 / 9 - s);
    // The scan reads the frame as it was: replacements never feed later neighbourhoods.
    const std::vector<uint16_t> original(map.Frame(), map.Frame() + map.PixelCount());
    auto at = [&](int x, int y) { return static_cast<int>(original[static_cast<size_t>(x) + static_cast<size_t>(y) * width]); };
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            std::array<int, 8> n{at(x - 1, y - 1), at(x, y - 1), at(x + 1, y - 1), at(x - 1, y),
                                 at(x + 1, y),     at(x - 1, y + 1), at(x, y + 1), at(x + 1, y + 1)};
            std::sort(n.begin(), n.end());
            const int v = at(x, y), largest = n[7];
            if (v >= largest && v - n[4] > (largest - n[1]) * factor) map.SetPixel(x, y, static_cast<uint16_t>(largest));
        }
}

void MarkTestPixels(TDualmap& map) {
    const int w = map.Width(), h = map.Height();
    for (auto [x, y] : {std::pair{0, 0}, {0, h - 1}, {w - 1, 0}, {13, 18}, {14, 30}, {24, 9}}) map.SetPixel(x, y, 60000);
}

int LowPercentile(const TDualmap& map) {
    const int pixels = map.PixelCount();
    if (pixels <= 0) return 0;
    std::array<int, 100> samples{};
    for (int i = 0; i < 100; ++i)
        samples[static_cast<size_t>(i)] = map.Frame()[static_cast<int64_t>(i) * (pixels - 1) / 99];
    std::sort(samples.begin(), samples.end());
    return (samples[10] + samples[11]) / 2;
}

bool CopyRegionToMap(TDualmap& map, int x, int y, int h, int w, double& cx, double& cy) {
    int width = 0, height = 0;
    const float* plane = GetActiveImageBuffer(1, width, height);
    cx = cy = 0;
    if (plane == nullptr || w <= 0 || h <= 0) {
        DeskServices().Beep();
        return false;
    }
    map.SetSize(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int px = x + i, py = y + j;
            const float v = px >= 0 && py >= 0 && px < width && py < height ? plane[px + static_cast<int64_t>(py) * width] : 0;
            map.SetPixel(i, j, !(v > 0) ? 0 : v >= 65535 ? 65535 : static_cast<uint16_t>(std::lround(v)));
        }
    map.StoreDark();
    BrightestStarCentroid(map, cx, cy);
    return true;
}

void ImageStarWidths(const TBWImageView& view, int x, int y, double background, double& vertical, double& horizontal) {
    const double half = (view.Pixel(x, y) - background) / 2;
    HalfMaximumWidths([&](int px, int py) { return static_cast<double>(view.Pixel(px, py)); }, view.Width(),
                      view.Height(), x, y, background, half, vertical, horizontal);
}

int CheckStar(const TBWImageView& view, int x, int y, double minWidth, double maxWidth, double minSignal, bool evenOnly) {
    float background = 0, noise = 1;
    view.LocalBackground(x, y, 3, 21, evenOnly, background, noise);
    if ((view.Pixel(x, y) - background) / noise < minSignal) return -2;
    double vertical = 0, horizontal = 0;
    ImageStarWidths(view, x, y, background, vertical, horizontal);
    const auto within = [&](double v) { return v >= minWidth && v <= maxWidth; };
    if (!within(vertical) || !within(horizontal)) return -1;
    const double ratio = horizontal / (vertical + 0.01);
    return ratio >= 0.25 && ratio <= 4 ? 1 : -1;
}

void FindGuideStar(int c, int& x, int& y, int& w, int& h, double minWidth, double maxWidth, bool smoothed) {
    x = -1;
    y = w = h = 0;
    const TBWImageView& view = ActiveImageView();
    const int width = view.Width(), height = view.Height();
    if (width < 80 || height < 80) return;
    int previousX[2] = {-100000, -100000}, previousY[2] = {-100000, -100000};
    const int apart = c + 4;
    for (int attempt = 0; attempt < 3; ++attempt) {
        float best = -1e30f;
        int bx = -1, by = -1;
        for (int py = c + 9; py <= height - c - 10; ++py)
            for (int px = c + 9; px <= width - c - 10; ++px) {
                bool near = false;
                for (int k = 0; k < 2; ++k)
                    near = near || (std::abs(px - previousX[k]) < apart && std::abs(py - previousY[k]) < apart);
                if (near) continue;
                const float v = smoothed ? view.SmoothedPixel(px, py) : view.Pixel(px, py);
                if (v > best) {
                    best = v;
                    bx = px;
                    by = py;
                }
            }
        if (bx < 0) return;
        const int verdict = CheckStar(view, bx, by, minWidth, maxWidth);
        if (verdict == -2) return;
        if (verdict > 0 && view.Pixel(bx, by) < 65000) {
            x = static_cast<int>(std::lround((bx - c) * 100000.0 / width));
            y = static_cast<int>(std::lround((height - c - by - 1) * 100000.0 / height));
            w = static_cast<int>(std::lround((200000.0 * c + 100000) / width));
            h = static_cast<int>(std::lround((200000.0 * c + 100000) / height));
            return;
        }
        previousX[attempt % 2] = bx;
        previousY[attempt % 2] = by;
    }
}
