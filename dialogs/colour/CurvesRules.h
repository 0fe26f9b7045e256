#pragma once
// The colour curves dialog's arithmetic without widgets: one histogram per channel with its
// window, levels and curve; the layout of the three panels; the tracks against the levels; the
// drawing of a panel with its curve and handles; the hit tests of the mouse; and the preview of
// the image through one table per channel.
#include "core/ImaVisu.h"
#include "core/LibBitmap.h"
#include "core/uRectEx.h"
#include "dialogs/colour/ColourHistogram.h"

#include <array>
#include <cstdint>
#include <vector>

class TBWImage;
class TQImage;

inline constexpr int kCurveTrackMax = 1000;
// The track defaults put the levels at one eighth and seven eighths of the window.
inline constexpr int kCurveLowDefault = 125, kCurveHighDefault = 875;
inline constexpr int kNoHandle = -99;
// The side of the add and remove glyphs, and the reach of a press on them or on a handle.
inline constexpr int kSpotGlyphWidth = 9;
inline constexpr int kSpotReach = 7, kHandleReach = 4, kHandleHover = 3;

enum class TCurveChannel : int { Red, Green, Blue };

class THistogram {
public:
    // Its bank in the preview tables: green 0, red 4096, blue 8192.
    explicit THistogram(TCurveChannel channel);
    // Window, levels, counts and curve.
    void Assign(THistogram& target) const;

    TCurveChannel Channel;
    int TableSlot;
    THistoWindow Window;
    float Low = 0;
    float High = 0;
    // As last drawn; kNoHandle when a point has none.
    std::array<TPointI, 4> Handles;
    TVisuCurve Curve;
    TBitmap Bitmap;
    const TBWImage* Plane = nullptr;
    std::vector<int32_t> Counts;
};

// Panels a = (area width - 42) / 3 wide and area height - 41 high at x = 9, a + 21, 2a + 33 (red,
// green, blue); the add spot above the middle of the right edge, the remove spot below it.
struct TCurvesLayout {
    int PanelWidth = 0;
    int PanelHeight = 0;
    std::array<int, 3> PanelX{};
    TPointI AddSpot;
    TPointI RemoveSpot;
};
TCurvesLayout LayoutCurvePanels(int areaWidth, int areaHeight);

// track / 1000 * range + start.
float CurveLevelOfTrack(int track, const THistoWindow& window);
// The user moved one track of a pair: when high < low the other follows (the low track pushes the
// high one, the high track pulls the low one); the moved track's level follows it, both levels
// when the tracks meet.
void MoveCurveTrack(bool lowMoved, int& lowTrack, int& highTrack, THistogram& histogram);
// A wheel turn (notches > 0 up) of the high tracks, +20 a notch (5 with Ctrl), not below the low
// track, or of the low tracks, not above the high track. True when the track moved.
bool WheelCurveTrack(int notches, bool lowTracks, bool ctrl, int& lowTrack, int& highTrack);

// The columns the curve spans: round((width - 2) (high - low) / range), at least 1, from column
// round((width - 2) (low - start) / range).
struct TCurveSpan {
    int64_t First = 0;
    int64_t Count = 1;
};
TCurveSpan CurveSpan(int width, double low, double high, const THistoWindow& window);

// The panel of a channel up to its bars: tinted bands, the scale (labels at (x - 4, height / 8)),
// and the bars from the bottom.
std::vector<TScaleTick> CurvesScale(const THistoWindow& window, int width);
void DrawCurvesBackground(TBitmap& panel, TCurveChannel channel, const std::vector<TScaleTick>& ticks);
void DrawCurvesBars(TBitmap& panel, const std::vector<int32_t>& counts, int64_t pixelCount);
// The curve over its levels and the handles of its points (their places kept in Handles).
void DrawCurve(THistogram& histogram);
// The add and remove glyphs, added onto the panel (saturating at 255).
void AddSpotGlyphs(TBitmap& panel, const TCurvesLayout& layout);

// The handle within reach of the point, the last of the four that qualifies; -1 for none.
int HandleAt(const THistogram& histogram, int x, int y, int reach);
bool NearSpot(TPointI spot, int x, int y);
// A point dragged from where it was at the press by (dx, dy) pixels of a panel (dy downward).
void DragCurvePoint(TVisuCurve& curve, int point, double x0, double y0, int dx, int dy, int width, int height);

// The preview's tables: one 4096-entry bank per channel at its slot.
class TCurveTables {
public:
    void Build(const THistogram& histogram);
    // The document's own display table: the image as the window shows it.
    void Take(const THistogram& histogram, const uint8_t* displayTable);
    const uint8_t* Banks() const { return bytes_.data(); }

private:
    std::array<float, 3 * kVisuLutSize> floats_{};
    std::array<uint8_t, 3 * kVisuLutSize> bytes_{};
};
// The image through each channel's levels and table into a 32-bit bitmap of its size; where the
// image is masked the unselected part shows normal (the image rendered as usual). False, and
// nothing drawn, for a bitmap of another kind.
bool RenderCurvesPreview(const TQImage& image, const std::array<const THistogram*, 3>& channels,
                         const TCurveTables& tables, TBitmap& view, const TBitmap* normal);
