#include "views/MouseToolsRules.h"

#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// How far beyond the scrolling margin of one side the mouse is: negative before it, positive after.
int EdgeOvershoot(int v, int size) {
    if (v <= 14) return v - 15;
    if (v > size - 16) return v - (size - 16);
    return 0;
}

int Toward(int from, int to, int e) { return to >= from ? from + e : from - e; }

std::string Corners(TDragPoint a, TDragPoint b) {
    const int x1 = std::min(a.X, b.X), x2 = std::max(a.X, b.X);
    const int y1 = std::min(a.Y, b.Y), y2 = std::max(a.Y, b.Y);
    return "[" + std::to_string(x1) + "," + std::to_string(y1) + "] [" + std::to_string(x2) + "," +
           std::to_string(y2) + "]";
}
} // namespace

TAutoScroll AutoScrollFor(int x, int y, int boxWidth, int boxHeight, bool hBarVisible, bool vBarVisible) {
    TAutoScroll result;
    const int a = hBarVisible ? EdgeOvershoot(x, boxWidth) : 0;
    const int b = vBarVisible ? EdgeOvershoot(y, boxHeight) : 0;
    if (a < 0) result.KeyH = kScrollLeft;
    if (a > 0) result.KeyH = kScrollRight;
    if (b < 0) result.KeyV = kScrollUp;
    if (b > 0) result.KeyV = kScrollDown;
    const int m = std::max(std::abs(a), std::abs(b));
    if (m >= 200)
        result.Shift = kScrollSpeedShift;
    else if (m >= 41)
        result.Shift = kScrollSpeedShiftCtrl;
    return result;
}

TDragPoint SquareToStart(TDragPoint start, TDragPoint point) {
    const int e = std::max(std::abs(point.X - start.X), std::abs(point.Y - start.Y));
    return {Toward(start.X, point.X, e), Toward(start.Y, point.Y, e)};
}

TDragPoint SnapLineToAxis(TDragPoint start, TDragPoint point, bool& ctrl) {
    if (!ctrl) return point;
    const int dx = std::abs(point.X - start.X), dy = std::abs(point.Y - start.Y);
    if (dy * 3 < dx) {
        ctrl = false;
        return {point.X, start.Y};
    }
    if (dx * 3 < dy) {
        ctrl = false;
        return {start.X, point.Y};
    }
    return point;
}

TDragPoint PanScrollPosition(TDragPoint startScroll, TDragPoint press, TDragPoint mouse, int scale48) {
    const double f = 96.0 / scale48;
    return {startScroll.X + static_cast<int>(SafeRound((press.X - mouse.X) * f)),
            startScroll.Y + static_cast<int>(SafeRound((press.Y - mouse.Y) * f))};
}

int DragZoomLevel(int startZoom, int pressY, int mouseY) {
    // div truncates towards zero, as the level steps do in both directions
    return startZoom + (pressY - mouseY) / 24;
}

bool TPathPoints::Add(TDragPoint point) {
    if (Count() >= Capacity) return false;
    const TMaskPoint& last = points_.back();
    if (std::hypot(point.X - last.X, point.Y - last.Y) <= 0.5) return false;
    points_.push_back({point.X, point.Y});
    return true;
}

bool TPressMemory::Press(double nowMs, TDragPoint pixel, int doubleClickMs) {
    const bool twice = pixel == Pixel && nowMs - TimeMs <= doubleClickMs;
    TimeMs = nowMs;
    Pixel = pixel;
    return twice;
}

TAnnotRect DraggedAnnotRect(const TAnnotRect& start, int corner, int dx, int dy) {
    TAnnotRect r = start;
    switch (corner) {
    case 1: r.X1 += dx, r.Y1 += dy; break;
    case 2: r.X2 += dx, r.Y2 += dy; break;
    case 3: r.X1 += dx, r.Y2 += dy; break;
    case 4: r.X2 += dx, r.Y1 += dy; break;
    default: AnnotRectOffset(r, dx, dy); break;
    }
    return r;
}

std::string RectangleStatusText(TDragPoint start, TDragPoint last) {
    const int width = std::abs(last.X - start.X) + 1, height = std::abs(last.Y - start.Y) + 1;
    return TranslateString("Rectangle") + ":  " + std::to_string(width) + "x" + std::to_string(height) + "  " +
           Corners(start, last);
}

std::string LineStatusText(TDragPoint start, TDragPoint last) {
    const double length = std::hypot(last.X - start.X, last.Y - start.Y);
    return TranslateString("Line") + ":  " + FormatFixed(length, 1) + "  " + Corners(start, last);
}

std::string PathStatusText(int count) {
    std::string text = TranslateString("Points") + " = " + std::to_string(count);
    if (count > 2) text += "   (" + TranslateString("right click to finish") + ")";
    return text;
}

std::string MoveStatusText(int dx, int dy) {
    return "DX DY = " + std::to_string(dx) + " " + std::to_string(dy) + "  ";
}
