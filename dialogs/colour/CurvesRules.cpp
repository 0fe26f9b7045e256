/*
 * Holds the working parts of the colour curves dialog: panel layout, level tracks, curve drawing,
 * hit tests and the preview. A THistogram per channel carries the window, levels, counts, curve
 * and bitmap that these functions share. Drawing goes from background to bars to curve, and
 * DrawCurve also records the handle places that HandleAt later searches. For the preview,
 * TCurveTables keeps the three channels' lookup tables in one bank, and RenderCurvesPreview
 * applies them together with the channels' levels.
 */
#include "dialogs/colour/CurvesRules.h"

#include "core/ImaColor.h"
#include "core/uBmpMng.h"
#include "views/FormHistoRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Added to the window range in CurveSpan, so that a zero range does not divide by zero.
constexpr double kRangeGuard = 1e-6;
// Handle places far off the panel are held here, inside the integer range.
constexpr double kFarOff = 1e6;
constexpr int kHandleHalf = 5;
constexpr uint32_t kGlyphAdd = 0x909090;

struct TChannelLook {
    uint32_t Top;
    uint32_t Step;
};
// Indexed by the numeric value of TCurveChannel, so the rows must keep the enum's order.
constexpr TChannelLook kLooks[3] = {{0x682020, 0x010000}, {0x205020, 0x000100}, {0x202068, 0x000001}};

void AddTo(TBitmap& panel, int x, int y, uint32_t amount) {
    if (x < 0 || y < 0 || x >= panel.Width() || y >= panel.Height()) return;
    // y counts from the top while the bitmap's rows count from the bottom, hence the flip.
    const int row = panel.Height() - 1 - y;
    const uint32_t pixel = panel.GetPixel(x, row);
    uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8)
        sum |= std::min<uint32_t>(((pixel >> shift) & 255) + ((amount >> shift) & 255), 255) << shift;
    panel.SetPixel(x, row, sum);
}

// Converting a double outside the int range is undefined, so the value is clamped before the cast.
int HeldInside(double v) { return static_cast<int>(std::clamp(v, -kFarOff, kFarOff)); }

// The 11 x 11 handle: a light square frame inside a dark one, seen on bars and bands alike.
void DrawHandle(TBitmap& panel, int x, int y) {
    for (int dy = -kHandleHalf; dy <= kHandleHalf; ++dy)
        for (int dx = -kHandleHalf; dx <= kHandleHalf; ++dx) {
            // The larger of the two distances makes square rings: 5 is the dark frame, 4 the light
            // one, and pixels nearer the centre keep what was drawn there.
            const int ring = std::max(std::abs(dx), std::abs(dy));
            if (ring >= kHandleHalf - 1) PlotFromBottom(panel, x + dx, y + dy, ring == kHandleHalf ? 0x181818 : 0xF0F0F0);
        }
}
} // namespace

// The table bank is laid out green, red, blue, so a channel's tables must be found through
// TableSlot.
THistogram::THistogram(TCurveChannel channel)
    : Channel(channel), TableSlot(channel == TCurveChannel::Green ? 0
                                  : channel == TCurveChannel::Red ? kVisuLutSize
                                                                  : 2 * kVisuLutSize),
      Bitmap(16, 16, TPixelFormat::pf32bit) {
    Handles.fill({kNoHandle, kNoHandle});
}

// Only the data is copied: the target keeps its own Channel, TableSlot, Bitmap and Handles, so a
// copy between channels does not mix up their tables.
void THistogram::Assign(THistogram& target) const {
    target.Window = Window;
    target.Low = Low;
    target.High = High;
    target.Counts = Counts;
    target.Curve = Curve;
}

TCurvesLayout LayoutCurvePanels(int areaWidth, int areaHeight) {
    TCurvesLayout layout;
    // The 42 pixels cover a margin of 9 on both sides and two gaps of 12. An area 642 wide gives
    // panels of 200 at 9, 221 and 433, the last ending at 633.
    const int a = (areaWidth - 42) / 3, h = areaHeight - 41, g = kSpotGlyphWidth;
    layout.PanelWidth = a;
    layout.PanelHeight = h;
    layout.PanelX = {9, a + 21, 2 * a + 33};
    layout.AddSpot = {a - g / 2 - 4, h / 2 - g + 2};
    layout.RemoveSpot = {a - g / 2 - 4, g + h / 2 - 4};
    return layout;
}

float CurveLevelOfTrack(int track, const THistoWindow& window) {
    return static_cast<float>(track / double(kCurveTrackMax) * window.Range + window.Start);
}

void MoveCurveTrack(bool lowMoved, int& lowTrack, int& highTrack, THistogram& histogram) {
    // The track being moved pushes the other along when it passes it, so low never ends above
    // high.
    if (highTrack < lowTrack) (lowMoved ? highTrack : lowTrack) = lowMoved ? lowTrack : highTrack;
    // The level of a track that did not move keeps its exact value instead of being rounded to a
    // track position. When the tracks meet, both levels are recomputed so that they agree.
    const bool both = lowTrack == highTrack;
    if (lowMoved || both) histogram.Low = CurveLevelOfTrack(lowTrack, histogram.Window);
    if (!lowMoved || both) histogram.High = CurveLevelOfTrack(highTrack, histogram.Window);
}

bool WheelCurveTrack(int notches, bool lowTracks, bool ctrl, int& lowTrack, int& highTrack) {
    const int step = (ctrl ? 5 : 20) * notches;
    int& track = lowTracks ? lowTrack : highTrack;
    // Unlike a drag, the wheel stops at the other track: low 90 with high 100 and a step of 20
    // ends at 100. The inner max and min keep the bounds in order, as std::clamp requires.
    const int moved = lowTracks ? std::clamp(track + step, 0, std::max(highTrack, 0))
                                : std::clamp(track + step, std::min(lowTrack, kCurveTrackMax), kCurveTrackMax);
    const bool changed = moved != track;
    track = moved;
    return changed;
}

TCurveSpan CurveSpan(int width, double low, double high, const THistoWindow& window) {
    const double columns = width - 2, range = window.Range + kRangeGuard;
    // At least one column is kept because DrawCurve divides by the count, and the caps keep both
    // values inside int64_t. With width 802, a window of 500 plus 800 and levels 600 and 1200, the
    // span has 600 columns and starts at 100.
    const double count = std::clamp(std::nearbyint(columns * (high - low) / range), 1.0, 1e15);
    const double first = std::clamp(std::nearbyint(columns * (low - window.Start) / range), -1e15, 1e15);
    return {static_cast<int64_t>(first), static_cast<int64_t>(count)};
}

std::vector<TScaleTick> CurvesScale(const THistoWindow& window, int width) { return ScaleTicks(window, width, 4); }

void DrawCurvesBackground(TBitmap& panel, TCurveChannel channel, const std::vector<TScaleTick>& ticks) {
    const TChannelLook& look = kLooks[static_cast<int>(channel)];
    DrawPanelBackground(panel, look.Top, look.Step, ticks, 0x405060);
}

// Bars begin at column 1, leaving the black line on the left edge visible.
void DrawCurvesBars(TBitmap& panel, const std::vector<int32_t>& counts, int64_t pixelCount) {
    const int h = panel.Height();
    for (std::size_t i = 0; i < counts.size(); ++i)
        DrawBar(panel, static_cast<int>(i) + 1, h, HistogramBarHeight(counts[i], pixelCount, h, false), 0xF0F0E8);
}

void DrawCurve(THistogram& histogram) {
    TBitmap& panel = histogram.Bitmap;
    const int w = panel.Width(), h = panel.Height();
    const TCurveSpan span = CurveSpan(w, histogram.Low, histogram.High, histogram.Window);
    const int64_t s = span.Count, c0 = span.First;
    // Must come before yAt is used: CurveTableValue is given no curve and reads the table built
    // here.
    BuildCurveTable(histogram.Curve);
    const auto yAt = [&](int64_t j) {
        const double v = CurveTableValue(static_cast<int>(std::nearbyint(static_cast<double>(j) / s * kVisuLutLast)));
        // Value 1 lands on row 1 and value 0 on row h - 1, counted from the top.
        return (1 - v) * (h - 2) + 1;
    };
    // Only the segments that reach into the panel are drawn.
    for (int64_t i = std::max<int64_t>(1, -c0 - 1), last = std::min<int64_t>(s, w - c0); i <= last; ++i)
        DrawAALine(panel, static_cast<double>(c0 + i), yAt(i - 1), static_cast<double>(c0 + i + 1), yAt(i));
    const TVisuCurve& curve = histogram.Curve;
    for (int k = 0; k < 4; ++k) {
        TPointI& handle = histogram.Handles[k];
        // Cleared before the tests below, so a point that is unused or cannot be placed leaves no
        // old handle for HandleAt to find.
        handle = {kNoHandle, kNoHandle};
        if (k >= curve.Count || curve.X[k] < 0) continue;
        // The first segment whose end i / s lies beyond the point.
        const int64_t i = static_cast<int64_t>(std::floor(static_cast<double>(curve.X[k]) * s)) + 1;
        // A point at X = 1 gives i = s + 1, past the last segment, and gets no handle.
        if (i > s) continue;
        // The handle sits at the segment's right end and at the mean height of its two ends. With
        // c0 100, s 600 and X 0.5, i is 301 and the handle's x is 402.
        handle = {HeldInside(static_cast<double>(c0 + i + 1)), HeldInside(std::trunc((yAt(i - 1) + yAt(i)) / 2) + 1)};
        DrawHandle(panel, handle.x, handle.y);
    }
}

void AddSpotGlyphs(TBitmap& panel, const TCurvesLayout& layout) {
    const int half = kSpotGlyphWidth / 2;
    for (int d = -half; d <= half; ++d) {
        AddTo(panel, layout.AddSpot.x + d, layout.AddSpot.y, kGlyphAdd);
        // The centre pixel already belongs to the horizontal stroke, and adding to it twice would
        // make it brighter than the rest. For the same reason the glyphs need a freshly drawn
        // panel.
        if (d != 0) AddTo(panel, layout.AddSpot.x, layout.AddSpot.y + d, kGlyphAdd);
        AddTo(panel, layout.RemoveSpot.x + d, layout.RemoveSpot.y, kGlyphAdd);
    }
}

int HandleAt(const THistogram& histogram, int x, int y, int reach) {
    int found = -1;
    for (int k = 0; k < 4; ++k) {
        const TPointI& handle = histogram.Handles[k];
        if (handle.x == kNoHandle) continue;
        // The search goes on after a hit, so the last match wins, which is the handle DrawCurve
        // painted on top. The result is -1 when none is in reach.
        if (std::abs(handle.x - x) <= reach && std::abs(handle.y - y) <= reach) found = k;
    }
    return found;
}

bool NearSpot(TPointI spot, int x, int y) { return std::abs(spot.x - x) <= kSpotReach && std::abs(spot.y - y) <= kSpotReach; }

// x0 and y0 are the point's place at the start of the drag, and dx and dy the whole way since
// then. Rows grow downward but curve values upward, so 100 pixels up in a height of 400 adds 0.25.
void DragCurvePoint(TVisuCurve& curve, int point, double x0, double y0, int dx, int dy, int width, int height) {
    MoveCurvePoint(curve, point, x0 + static_cast<double>(dx) / std::max(width, 1),
                   y0 - static_cast<double>(dy) / std::max(height, 1));
}

void TCurveTables::Build(const THistogram& histogram) {
    BuildCurveLut(histogram.Curve, floats_.data() + histogram.TableSlot, bytes_.data() + histogram.TableSlot);
}

// Replaces only the byte table of this channel; the float table keeps what Build last wrote.
void TCurveTables::Take(const THistogram& histogram, const uint8_t* displayTable) {
    std::copy_n(displayTable, kVisuLutSize, bytes_.data() + histogram.TableSlot);
}

bool RenderCurvesPreview(const TQImage& image, const std::array<const THistogram*, 3>& channels,
                         const TCurveTables& tables, TBitmap& view, const TBitmap* normal) {
    // The view must already match the image in size and format. Otherwise it is left untouched and
    // the caller gets false.
    if (view.Format() != TPixelFormat::pf32bit || view.Width() != image.GetWidth() ||
        view.Height() != image.GetHeight() || view.Empty())
        return false;
    // The three pointers are used unchecked and must be set, in the order red, green, blue.
    const THistogram& r = *channels[0];
    const THistogram& g = *channels[1];
    const THistogram& b = *channels[2];
    image.RenderRGBLevels(reinterpret_cast<uint32_t*>(view.Row(0)), tables.Banks(), r.Low, r.High, g.Low, g.High,
                          b.Low, b.High);
    // The mask goes on last, since rendering the levels fills the view and would paint over it.
    if (normal != nullptr && image.IsMasked()) image.GetMask().DrawOverBackground(view, *normal);
    return true;
}
