/*
 * Turns pixel counts, display levels and view ranges into axis steps, bar heights, colours, labels
 * and screen positions, and back again. The functions keep no state: what a button step or drag
 * changes comes in as an argument and goes out as a result or through a reference. A view is a
 * start and a width, and zooming keeps one value fixed an eighth of the way into it.
 */
#include "views/FormHistoRules.h"

#include "core/LibBitmap.h"
#include "core/LibNumText.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMaxWidth = 3e14;
} // namespace

double NiceAxisStep(double x) {
    // For x = 42.5 the logarithm is 1.63, so the fraction 0.63 picks 2 and the step is 20. An x of
    // 0 gives step 0 and a negative one NaN, both of which AxisGridValues rejects.
    const double e = std::floor(std::log10(x));
    const double f = std::log10(x) - e;
    const double mantissa = f <= 0.33 ? 1 : (f <= 0.66 ? 2 : 5);
    return std::pow(10.0, e) * mantissa;
}

std::string FormatAxisLabel(double v) {
    if (v >= 1) {
        while (std::fabs(v) > 1000) v /= 1000;
        return FormatGeneral(v, 5);
    }
    if (v > 0) return FormatFixedWidth(v, 1, 3);
    return "0";
}

std::vector<double> AxisGridValues(double start, double width) {
    std::vector<double> values;
    const double step = NiceAxisStep(width / 6);
    if (!std::isfinite(step) || step <= 0 || !std::isfinite(start)) return values;
    const double end = start + width;
    // k counts whole steps, so rounding errors do not add up along the axis. Start 50 and width
    // 255 give step 20 and the values 60, 80 and so on up to 300.
    for (double k = std::ceil(std::max(0.0, start) / step); k * step <= end; ++k) values.push_back(k * step);
    return values;
}

int HistogramBarHeight(int64_t count, int64_t pixelCount, int panelHeight, bool oneThird) {
    // Counts from images above a million pixels are scaled down to that size; smaller images are
    // not scaled up.
    const double k = std::min(1000000.0 / static_cast<double>(std::max<int64_t>(pixelCount, 1)), 1.0);
    const double s = (panelHeight - 1) / std::log(30000.0);
    const double scaled = std::clamp(std::nearbyint((static_cast<double>(count) + 4) * k), 1.0, 29999.0);
    // An empty bin gives at most ln 4 - 1.5, which is below zero, and so no bar. 1000 counts in 4
    // million pixels scale to 251, which is 39 high in a panel of 101.
    const int h = std::max(static_cast<int>(std::trunc((std::log(scaled) - 1.5) * s)), 0);
    return oneThird ? (h + 1) / 3 : h;
}

uint32_t HistogramBarColor(int64_t red, int64_t green, int64_t blue, int64_t total) {
    total = std::max<int64_t>(total, 1);
    const auto channel = [total](int64_t value) -> uint32_t {
        if (value < 0) return 140;
        return static_cast<uint32_t>(std::min<int64_t>(180 + value * 60 / total, 240));
    };
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

int HistogramColumnBin(int column, int pictureWidth, int binCount) {
    return static_cast<int>(std::nearbyint(static_cast<double>(column) / std::max(pictureWidth - 2, 1) * binCount));
}

std::string FormatReadout(const std::string& label, double x) {
    const std::string text = FormatGeneral(x, 15);
    if (text.size() <= 7) return label + " = " + text;
    if (text.size() <= 9) return label + " " + text;
    return text;
}

int ReadoutBin(double value, double start, double width, int binCount) {
    const double bin = std::nearbyint((value - start) / std::max(width, 1e-30) * (binCount - 1));
    // Written as a negation so that NaN also gives -1 and does not reach the cast.
    if (!(bin >= 0 && bin <= binCount - 1)) return -1;
    return static_cast<int>(bin);
}

double ReadoutValueAt(int x, int panelWidth, double start, double width) {
    return std::nearbyint(static_cast<double>(x - 1) / std::max(panelWidth - 2, 1) * width + start);
}

int TrackPosition(double level, double start, double width, int trackMax) {
    return static_cast<int>(std::nearbyint(std::clamp((level - start) * trackMax / width, 0.0, double(trackMax))));
}

TTrackLevels ApplyTrackRule(const TTrackState& state, float low, float high, double start, double width, int trackMax) {
    int a = state.Lower, b = state.Upper;
    bool upperMoved = state.UpperMoved, lowerMoved = state.LowerMoved;
    TTrackLevels result{a, b, low, high};
    if (a > b) {
        // The pulled track takes the other's place, and clearing the flag lets its level be
        // recomputed below. With the upper track focused at 300, the lower at 400, a track range
        // of 1000 and a view of 0..2000, both levels become 600.
        if (state.Visible && !state.LowerFocused) {
            result.Lower = b;
            upperMoved = false;
            a = b;
        }
        if (state.Visible && !state.UpperFocused) {
            result.Upper = a;
            lowerMoved = false;
            b = a;
        }
    }
    if (!state.TypeChanged && !upperMoved) result.Low = static_cast<float>(a * width / trackMax + start);
    if (!state.TypeChanged && !lowerMoved) result.High = static_cast<float>(start + width * b / trackMax);
    return result;
}

THistoView StartingView(float low, float high, bool realData, double dataMaximum) {
    double width = std::max(2.0 * high, realData ? 1.0 : 255.0);
    width = std::max(std::min(width, dataMaximum), 1.0);
    return {std::max(low - width / 8, 0.0), width};
}

THistoView BitStep(THistoView view, float low, bool up) {
    view.Width = std::clamp(up ? view.Width * 2 : view.Width / 2, 1.0, kMaxWidth);
    view.Start = low - view.Width / 8;
    return view;
}

THistoView DragZoom(THistoView saved, double fy) {
    // Computed from the saved view and not from the last drag position, so dragging back to fy = 0
    // returns to it.
    const double width = std::clamp(std::exp(4 * fy) * saved.Width, 1.0, kMaxWidth);
    return {saved.Width / 8 + saved.Start - width / 8, width};
}

std::string BitLabel(double width) {
    const std::string n = FormatInt(std::lround(std::log2(std::max(width, 1.0))));
    if (n == "0") return "  0..1";
    return (n.size() < 2 ? " " + n : n) + " BIT";
}

void LuminanceStep(float& low, float& high, double width, bool right) {
    const float c = static_cast<float>((high - low) / 150.0 + width / 200);
    low += right ? -c : c;
    high += right ? -c : c;
}

void ContrastStep(float& low, float& high, bool right) {
    const double centre = (static_cast<double>(low) + high) / 2;
    double half = high - centre;
    half = right ? half * 0.98 : half / 0.98;
    low = static_cast<float>(centre - half);
    high = static_cast<float>(centre + half);
}

void ExponentStep(int& type, int& remembered, bool right) {
    // Corrected first, so that the next line cannot take over another special type. The step
    // itself then follows in the same call.
    if (remembered >= 1000) remembered = -1;
    if (type >= 1000) type = remembered;
    if (right && type >= -19) --type;
    if (!right && type < 20) ++type;
}

double RangeStep(double v, bool up) {
    double next = up ? 4 * v : v / 4;
    if (v >= 255 && v <= 16777215) {
        // 256k is treated as 256k - 1, so the next test holds for both: 1023 and 1024 go up to
        // 4095 and down to 255.
        if (std::fmod(v, 256) == 0) v -= 1;
        if (std::fmod(v + 1, 256) == 0) next = up ? (v + 1) * 4 - 1 : (v + 1) / 4 - 1;
    }
    next = std::nearbyint(next);
    // 63 up gives 252 and 64 up gives 256; both land on 255.
    if (next == 256 || next == 252) next = 255;
    if (next == 16777216) next = 16777215;
    return std::clamp(next, 1.0, 2e9);
}

int MarkerColumn(double value, double start, double width, int columns) {
    const double c = (value - start) / std::max(width, 1e-30) * columns;
    // NaN fails this test too. The right edge gives columns itself, which XorMarkerColumn ignores
    // in a picture of that width.
    if (!(c >= 0 && c <= columns)) return -1;
    return static_cast<int>(std::nearbyint(c));
}

void PlotFromBottom(TBitmap& panel, int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < panel.Width() && y < panel.Height()) panel.SetPixel(x, panel.Height() - 1 - y, colour);
}

void XorMarkerColumn(TBitmap& picture, int column) {
    if (picture.Format() != TPixelFormat::pf32bit || column < 0 || column >= picture.Width()) return;
    for (int i = 0; i < picture.Height() / 2; ++i)
        picture.SetPixel(column, 2 * i, picture.GetPixel(column, 2 * i) ^ 0x7F7F7Fu);
}
