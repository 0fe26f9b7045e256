/*
 * Computes and paints the histogram panels of the colour dialogs. A THistoWindow, the span of data
 * values across a panel, links the parts: it is first placed around the display levels, then
 * ScaleTicks and SampleWindow turn it into ticks and bin counts, and THistoDrag rewrites it while
 * the mouse moves. The drawing functions use only pixel positions and colours, with the background
 * painted before the bars, since it covers the whole panel.
 */
#include "dialogs/colour/ColourHistogram.h"

#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibNumText.h"
#include "views/FormHistoRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kBands = 48;
constexpr double kMinRange = 64, kMaxRange = 3e14;
constexpr int64_t kMaxSamples = 100000;
constexpr int kDecidingPixels = 2;
} // namespace

TBWImage& ChannelPlane(TQImage& image, int channel) {
    return channel == 0 ? image.RedPlane() : (channel == 1 ? image.Plane1() : image.BluePlane());
}

THistoWindow WindowAroundLevels(double low, double high) {
    double d = high - low;
    // The negated test also catches a NaN difference. Levels 600 and 1200 give start 500 and range
    // 800, which puts them at 1/8 and 7/8.
    if (!(d > 0)) d = 1;
    return {low - d / 6, 8 * d / 6};
}

// 1500000 is divided twice and reads 1.5, while exactly 1000 stays 1000.
std::string ScaleLabel(double value) {
    if (value == 0) return "0";
    while (std::fabs(value) > 1000) value /= 1000;
    return FormatGeneral(value, 5);
}

std::vector<TScaleTick> ScaleTicks(const THistoWindow& window, int width, double divisor) {
    std::vector<TScaleTick> ticks;
    const double step = NiceAxisStep(window.Range / divisor);
    const double end = window.Start + window.Range;
    // The loop below ends only if the step is positive and finite. A window that ends below 0 has
    // no ticks, as they count up from 0.
    if (!std::isfinite(step) || step <= 0 || !std::isfinite(window.Start) || !(window.Range > 0) || end < 0)
        return ticks;
    // Ticks left of the panel are never drawn: start at the first one that can be (its parity
    // still counts from 0, so the labels written stay the same).
    const double first = std::max(0.0, std::floor(window.Start / step));
    const double scale = (width - 1) / window.Range;
    for (double k = first; k * step <= end; ++k) {
        const double value = k * step;
        const double x = std::nearbyint((value - window.Start) * scale);
        if (x <= 0) continue;
        std::string label = ScaleLabel(value);
        // With a step of 250, 1250 reads "1.25" at k = 5 and loses its label, but 1500 reads "1.5"
        // and keeps it.
        if (label.size() >= 4 && std::fmod(k, 2) != 0) label.clear();
        ticks.push_back({static_cast<int>(x), std::move(label)});
    }
    return ticks;
}

void SampleWindow(const TBWImage& plane, const THistoWindow& window, int bins, std::vector<int32_t>& counts) {
    counts.assign(static_cast<std::size_t>(std::max(bins, 0)), 0);
    // With fewer than two bins nothing is sampled and the counts stay zero.
    if (bins >= 2) plane.SampledHistogram(counts, bins, kMaxSamples, window.Start, window.Start + window.Range, false);
}

void DrawPanelBackground(TBitmap& panel, uint32_t top, uint32_t step, const std::vector<TScaleTick>& ticks,
                         uint32_t tickColour) {
    const int w = panel.Width(), h = panel.Height();
    for (int i = 0; i < kBands; ++i) {
        // A component that step darkens must start at 47 or more, or the subtraction borrows from
        // the byte above.
        const uint32_t colour = top - i * step;
        // Taking both edges from the same integer formula makes the bands meet without gaps when
        // the height is no multiple of 48.
        for (int y = i * h / kBands; y < (i + 1) * h / kBands; ++y)
            for (int x = 0; x < w; ++x) PlotFromBottom(panel, x, y, colour);
    }
    for (int y = 0; y < h; ++y) PlotFromBottom(panel, 0, y, 0);
    for (int x = 0; x < w; ++x) PlotFromBottom(panel, x, 0, 0);
    for (const TScaleTick& tick : ticks)
        for (int y = 0; y < h; ++y) PlotFromBottom(panel, tick.X + 1, y, tickColour);
}

void DrawBar(TBitmap& panel, int x, int base, int height, uint32_t colour) {
    for (int y = base - height; y < base; ++y) PlotFromBottom(panel, x, y, colour);
}

void THistoDrag::Press(int x, int y, const THistoWindow& window) {
    active_ = true;
    mode_ = TMode::Undecided;
    x0_ = x;
    y0_ = y;
    saved_ = window;
}

bool THistoDrag::Move(int x, int y, int width, int height, THistoWindow& window) {
    if (!active_) return false;
    const int dx = x - x0_, dy = y - y0_;
    if (mode_ == TMode::Undecided) {
        // A move of 5 across and 3 down is still undecided, 6 and 3 starts a pan. The choice then
        // holds until the next Press.
        if (std::abs(dx) - std::abs(dy) > kDecidingPixels) mode_ = TMode::Pan;
        else if (std::abs(dy) - std::abs(dx) > kDecidingPixels) mode_ = TMode::Zoom;
        else return false;
    }
    if (mode_ == TMode::Pan) {
        window.Range = saved_.Range;
        // Working from the saved window keeps rounding from piling up over many moves. At width
        // 200 and range 800, 50 pixels to the right lower Start by 200.
        window.Start = saved_.Start - static_cast<double>(dx) / std::max(width, 1) * saved_.Range;
    } else {
        window.Range = std::clamp(saved_.Range * std::exp(4.0 * dy / std::max(height, 1)), kMinRange, kMaxRange);
        // The value at one eighth of the panel stays put: from start 500 and range 800 that is
        // 600, so a range of 1600 starts at 400.
        window.Start = saved_.Start + saved_.Range / 8 - window.Range / 8;
    }
    return true;
}
