#pragma once
// The geometry of the image panel, without any widget: zoom tables, the layout of the paint box
// and the two bars, scrolling, and the conversion between paint-box pixels (top-down) and image
// pixels (row 0 at the bottom). The panel widget only copies these results onto its children.
#include "core/ImaRenderSampled.h"
#include "views/controls/FastBarRules.h"

#include <cstdint>

constexpr int MinZoomLevel = -7;
constexpr int MaxZoomLevel = 7;

// One image pixel covers scale/48 screen pixels. Levels outside -7..7 are clamped.
int ZoomScale48(int level);
int ZoomPercent(int level);
// Whole screen pixels per image pixel: scale div 48 when magnified, else 1.
int ZoomMagnification(int level);

struct TPanelPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPanelPoint&) const = default;
};

// Right and bottom are exclusive.
struct TPanelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TPanelRect&) const = default;
};

inline TPanelRect RectOfSize(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

struct TPanelBar {
    TPanelRect Bounds;
    bool Visible = false;
    // Position and range in screen pixels of the displayed image.
    TFastBarLogic Logic;
};

// A line from (X1, Y1) up to, not including, (X2, Y2), in paint-box pixels.
struct TPanelSegment {
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
    bool operator==(const TPanelSegment&) const = default;
};

// The four sides of a dotted frame drawn around a screen rectangle of ImageRectToScreen; a side
// on the right or bottom edge of the paint box is pulled in so that it stays visible.
struct TFrameSides {
    TPanelSegment Side[4];
};
TFrameSides FrameSides(const TPanelRect& rect, int boxWidth, int boxHeight);

// An overlay shape in image pixels (inclusive corners).
enum class TPanelShapeKind { Frame, Ellipse, Line };
struct TPanelShape {
    TPanelShapeKind Kind = TPanelShapeKind::Frame;
    int X1 = 0;
    int Y1 = 0;
    int X2 = 0;
    int Y2 = 0;
    bool operator==(const TPanelShape&) const = default;
};
// The square (or its inscribed ellipse) of a brush of `size` pixels centred on (x, y).
TPanelShape BrushFrameShape(int x, int y, bool ellipse, int size);

// What part of a full-size bitmap the paint box shows: the source rectangle counted from the top
// of the picture, clipped to the bitmap, and where it lands in the box (fractional at zoom-out
// when the clipped edge falls inside a screen pixel).
struct TBlitPlan {
    bool Empty = true;
    TPanelRect Source;
    double TargetLeft = 0;
    double TargetTop = 0;
    double TargetWidth = 0;
    double TargetHeight = 0;
    // The bitmap fills the whole box.
    bool CoversBox = false;
};

// The image pixels that a view samples, for painting it straight from the image: the box pixels
// from (Left, Top) on, Grid's columns wide and rows high, each of the image pixel the painter picks
// when it scales the full-size bitmap of PlanBlit (a smoothed view averages the two pixels on each
// side of the sample point, where it falls between two).
struct TViewSamples {
    int Left = 0;
    int Top = 0;
    TSampleGrid Grid;
    bool CoversBox = false;
    bool Empty() const { return Grid.Columns.empty() || Grid.Rows.empty(); }
};

class TImaPanelGeometry {
public:
    TImaPanelGeometry();

    int ImageWidth() const { return imageWidth_; }
    int ImageHeight() const { return imageHeight_; }
    int ZoomLevel() const { return zoomLevel_; }
    int PreviousZoom() const { return previousZoom_; }
    int Scale() const { return ZoomScale48(zoomLevel_); }
    int ScrollX() const { return scrollX_; }
    int ScrollY() const { return scrollY_; }
    int LinkOffsetX() const { return linkOffsetX_; }
    int LinkOffsetY() const { return linkOffsetY_; }
    const TPanelRect& PaintBox() const { return box_; }
    const TPanelBar& HBar() const { return hBar_; }
    const TPanelBar& VBar() const { return vBar_; }

    // Size and level (clamped) without a new layout; the old level becomes PreviousZoom.
    void StoreGeometry(int width, int height, int level);
    // Beyond the limits the level goes to the limit, or nothing happens when it is there already
    // (false). Both bars then step by one screen pixel of a magnified image pixel.
    bool SetZoom(int level);
    void SetLinkOffset(int x, int y) { linkOffsetX_ = x, linkOffsetY_ = y; }

    // Places the paint box and the bars in a client area of this size. A view that was scrolled
    // keeps the image point at its centre; a view that starts scrolling starts centred.
    void Layout(int clientWidth, int clientHeight, bool showBars);
    // The user moved a bar.
    void BarMoved(bool horizontal, int position);
    // Scrolls so that image pixel (x, y) (counted from the top) is the first shown, limited to the
    // bars' ranges; relative adds the link offset. False when nothing is done: no bar is visible
    // and `always` is off.
    bool ScrollTo(int x, int y, bool relative, bool always);

    TPanelPoint ScreenToImage(int x, int y) const;
    // The centre of the magnified pixel.
    TPanelPoint ImageToScreen(int x, int y) const;
    TPanelPoint ImageToScreenF(double x, double y) const;
    TPanelPoint CenterInImage() const;
    // The screen pixels covered by the image pixels between two corners.
    TPanelRect ImageRectToScreen(int x1, int y1, int x2, int y2) const;

    TBlitPlan PlanBlit(int bitmapWidth, int bitmapHeight) const;
    TViewSamples PlanSamples(int width, int height, bool smooth) const;

private:
    int linkOffsetX_ = 0;
    int linkOffsetY_ = 0;
    int imageWidth_ = 50;
    int imageHeight_ = 50;
    int zoomLevel_ = 0;
    int previousZoom_ = 0;
    int scrollX_ = 0;
    int scrollY_ = 0;
    // Whether the image is wider (higher) than the view, from the last layout.
    bool needH_ = false;
    bool needV_ = false;
    TPanelRect box_ = RectOfSize(0, 0, 50, 50);
    TPanelBar hBar_;
    TPanelBar vBar_;
};
