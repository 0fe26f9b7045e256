#pragma once
// The geometry and state of the mouse gestures on an image, without any widget: automatic
// scrolling near the edges, the Ctrl snapping of rectangles and lines, pan and zoom steps, the
// point list of a polygon path, double clicks spread over two gestures, annotation drags and the
// status texts.
#include "core/ImaMask.h"
#include "views/AnnotationRect.h"

#include <cstdint>
#include <string>
#include <vector>

struct TDragPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TDragPoint&) const = default;
};

// Virtual keys of automatic scrolling and the shift state choosing its speed.
enum : uint16_t { kScrollLeft = 37, kScrollUp = 38, kScrollRight = 39, kScrollDown = 40 };
enum : uint16_t { kScrollSpeedBar = 0, kScrollSpeedShift = 0x01, kScrollSpeedShiftCtrl = 0x05 };

struct TAutoScroll {
    uint16_t KeyH = 0;
    uint16_t KeyV = 0;
    uint16_t Shift = kScrollSpeedBar;
    bool operator==(const TAutoScroll&) const = default;
};
// The mouse at paint-box pixel (x, y) of a box of that size; a direction counts only when its bar
// is visible.
TAutoScroll AutoScrollFor(int x, int y, int boxWidth, int boxHeight, bool hBarVisible, bool vBarVisible);

// Ctrl on a rectangle: the point on the square of the start towards the mouse.
TDragPoint SquareToStart(TDragPoint start, TDragPoint point);
// Ctrl on a line: the point snapped to the start row or column when the line is nearly level or
// upright (ctrl then becomes false); otherwise unchanged, ctrl kept for the square rule.
TDragPoint SnapLineToAxis(TDragPoint start, TDragPoint point, bool& ctrl);

// The scroll position of a pan: f = 96 / scale48, so at 1:1 two image pixels per screen pixel.
TDragPoint PanScrollPosition(TDragPoint startScroll, TDragPoint press, TDragPoint mouse, int scale48);
// The zoom level of a vertical drag: one level per 24 pixels upwards.
int DragZoomLevel(int startZoom, int pressY, int mouseY);

// The corners of a polygon path; further points beyond the capacity are ignored.
class TPathPoints {
public:
    static constexpr int Capacity = 5000;
    explicit TPathPoints(TDragPoint first) { points_.push_back({first.X, first.Y}); }
    int Count() const { return static_cast<int>(points_.size()); }
    TDragPoint First() const { return {points_.front().X, points_.front().Y}; }
    TDragPoint Last() const { return {points_.back().X, points_.back().Y}; }
    const TMaskPoint* Data() const { return points_.data(); }
    // Added when more than half a pixel from the last point and the list is not full.
    bool Add(TDragPoint point);

private:
    std::vector<TMaskPoint> points_;
};

// The last press of a fill or brush gesture, to see a double click across two gestures.
struct TPressMemory {
    double TimeMs = -1e12;
    TDragPoint Pixel{-1, -1};
    // True when this press is on the same pixel within the double-click time; the press is then
    // remembered.
    bool Press(double nowMs, TDragPoint pixel, int doubleClickMs);
};

// The annotation rectangle of a drag: corner 0 moves it whole, 1 moves X1/Y1, 2 X2/Y2, 3 X1/Y2,
// 4 X2/Y1.
TAnnotRect DraggedAnnotRect(const TAnnotRect& start, int corner, int dx, int dy);

std::string RectangleStatusText(TDragPoint start, TDragPoint last);
std::string LineStatusText(TDragPoint start, TDragPoint last);
std::string PathStatusText(int count);
std::string MoveStatusText(int dx, int dy);
