/*
 * Works out where a zoomed image lies in its panel and converts between box pixels and image
 * pixels, without drawing anything. A new size or level is stored first; Layout then derives the
 * paint box, bar ranges and scroll offset from it, and the conversions and the two plans read that
 * result. The scroll offset is kept in image pixels from the top left corner, the bar positions in
 * screen pixels, and scrolling passes through the bars so that their limits apply. Until Layout
 * has run after a zoom, box and scroll still belong to the old level.
 */
#include "views/ImaPanelRules.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>

namespace {
// Indexed by level + 7, so level 0 is the entry 48 (one to one), level -7 is 3/48 or one
// sixteenth, and level 7 is 768/48 or sixteen times.
constexpr int ScaleTable[15] = {3, 4, 6, 8, 12, 16, 24, 48, 96, 144, 192, 288, 384, 576, 768};
// Runs parallel to ScaleTable, with fractions cut off: 3/48 is 6.25 percent and shows as 6.
constexpr int PercentTable[15] = {6, 8, 12, 16, 25, 33, 50, 100, 200, 300, 400, 600, 800, 1200, 1600};

int LevelIndex(int level) { return IntClamp(level, MinZoomLevel, MaxZoomLevel) - MinZoomLevel; }

// a * b / c in 64 bits, truncated like the integer division of the view arithmetic.
int MulDiv(int64_t a, int64_t b, int64_t c) { return static_cast<int>(a * b / c); }

// The share of the picture in view, for the bar's thumb: 200 of 800 pixels gives 0.25. An empty
// picture gets the upper limit instead of a division by zero.
float PageFraction(int visible, int displayed) {
    if (displayed <= 0) return 0.99f;
    return std::clamp(static_cast<float>(visible) / static_cast<float>(displayed), 0.0f, 0.99f);
}
} // namespace

int ZoomScale48(int level) { return ScaleTable[LevelIndex(level)]; }
int ZoomPercent(int level) { return PercentTable[LevelIndex(level)]; }
int ZoomMagnification(int level) {
    const int s = ZoomScale48(level);
    // The scales above 48 in the table are whole multiples of 48, so nothing is lost here: 288
    // gives 6.
    return s > 48 ? s / 48 : 1;
}

TFrameSides FrameSides(const TPanelRect& rect, int boxWidth, int boxHeight) {
    const int left = rect.Left, top = rect.Top;
    const int right = rect.Right == boxWidth ? rect.Right - 1 : rect.Right;
    const int bottom = rect.Bottom == boxHeight ? rect.Bottom - 1 : rect.Bottom;
    // The vertical sides own the corners and the horizontal ones stay between them. In XOR a
    // corner drawn twice would cancel itself out.
    return {{{left, top, left, bottom + 1},
             {right, top, right, bottom + 1},
             {left + 1, top, right, top},
             {left + 1, bottom, right, bottom}}};
}

TPanelShape BrushFrameShape(int x, int y, bool ellipse, int size) {
    // An even size has no middle pixel and reaches one further towards the lower coordinates: size
    // 4 at 10 covers 8 to 11, size 5 covers 8 to 12.
    const int x1 = x - size / 2, y1 = y - size / 2;
    return {ellipse ? TPanelShapeKind::Ellipse : TPanelShapeKind::Frame, x1, y1, x1 + size - 1, y1 + size - 1};
}

TImaPanelGeometry::TImaPanelGeometry() {
    // Layout recomputes the rest of both rectangles but keeps this Left and the Top of the
    // vertical bar, so these two values last.
    hBar_.Bounds = RectOfSize(1, 34, 50, 16);
    vBar_.Bounds = RectOfSize(34, 1, 16, 50);
}

void TImaPanelGeometry::StoreGeometry(int width, int height, int level) {
    imageWidth_ = width;
    imageHeight_ = height;
    previousZoom_ = zoomLevel_;
    zoomLevel_ = IntClamp(level, MinZoomLevel, MaxZoomLevel);
}

bool TImaPanelGeometry::SetZoom(int level) {
    if (level > MaxZoomLevel || level < MinZoomLevel) {
        const int limit = level > MaxZoomLevel ? MaxZoomLevel : MinZoomLevel;
        if (zoomLevel_ == limit) return false;
        level = limit;
    }
    StoreGeometry(imageWidth_, imageHeight_, level);
    // When zoomed out the division gives 0, and a bar with a zero step would not move.
    const int step = std::max(1, Scale() / 48);
    hBar_.Logic.SetSmallChange(step);
    vBar_.Logic.SetSmallChange(step);
    return true;
}

void TImaPanelGeometry::Layout(int clientWidth, int clientHeight, bool showBars) {
    const int s = Scale(), m = ZoomMagnification(zoomLevel_);
    const int dw = MulDiv(s, imageWidth_, 48), dh = MulDiv(s, imageHeight_, 48);
    const int t = showBars ? 16 : 0;
    // Three pixels are left free on each side of the box.
    int cw = clientWidth - 6;
    bool needH = cw < dw;
    int ch = clientHeight - 6 - (needH ? t : 0);
    const bool needV = ch < dh;
    if (needV) {
        cw -= t;
        // The vertical bar takes width and can make a horizontal one necessary after all. A 95 x
        // 300 image at level 0 in a 106 x 200 client fits the 100 pixels across at first, but not
        // the 84 left beside the vertical bar.
        if (cw < dw && !needH) {
            ch -= t;
            needH = true;
        }
    }

    // Whole magnified pixels; the rest is split into margins.
    const int vw = m * (cw / m), vh = m * (ch / m);
    // Half of what remains beside the whole magnified pixels, less one. At 16 times, 100 pixels
    // hold 96, the remainder is 4 and the margin becomes 1.
    int l = (cw % m) / 2, u = (ch % m) / 2;
    if (l > 0) --l;
    if (u > 0) --u;

    hBar_.Logic.SetPageFraction(PageFraction(vw, dw));
    vBar_.Logic.SetPageFraction(PageFraction(vh, dh));
    // The range stays at least 1 even when the whole picture fits.
    hBar_.Logic.SetMax(std::max(1, dw - vw));
    vBar_.Logic.SetMax(std::max(1, dh - vh));

    // box_ and the bars' Visible flags still describe the last layout here, so this must come
    // before they are reassigned. The old half width in image pixels is added and the new one
    // taken off: scroll 100 in a 400 pixel box at level 0, doubled in size, becomes 100 + 200 -
    // 100 = 200, and the centre stays at 300.
    const int previousScale = ZoomScale48(previousZoom_);
    if (needH) {
        if (hBar_.Visible)
            scrollX_ = std::max(0, scrollX_ + (box_.Width() / 2) * 48 / previousScale - (vw / 2) * 48 / s);
        else
            scrollX_ = (hBar_.Logic.Max() / 2) * 48 / s;
    } else {
        scrollX_ = 0;
    }
    if (needV) {
        if (vBar_.Visible)
            scrollY_ = std::max(0, scrollY_ + (box_.Height() / 2) * 48 / previousScale - (vh / 2) * 48 / s);
        else
            scrollY_ = (vBar_.Logic.Max() / 2) * 48 / s;
    } else {
        scrollY_ = 0;
    }
    previousZoom_ = zoomLevel_;

    // The bars report their limited positions back, so the view never runs past the image.
    hBar_.Logic.SetPosition(MulDiv(s, scrollX_, 48));
    vBar_.Logic.SetPosition(MulDiv(s, scrollY_, 48));
    // Going through the bar also snaps the offset to whole screen pixels. At level -7 a scroll of
    // 100 is bar position 6, which comes back as 96.
    scrollX_ = MulDiv(hBar_.Logic.Position(), 48, s);
    scrollY_ = MulDiv(vBar_.Logic.Position(), 48, s);

    hBar_.Bounds = RectOfSize(hBar_.Bounds.Left, clientHeight - t - 2, clientWidth - hBar_.Bounds.Left - t - 2, 16);
    vBar_.Bounds = RectOfSize(clientWidth - t - 2, vBar_.Bounds.Top, 16, clientHeight - vBar_.Bounds.Top - t - 2);
    hBar_.Visible = needH && showBars;
    vBar_.Visible = needV && showBars;
    needH_ = needH;
    needV_ = needV;

    // An axis that fits is centred in the space left after the bars; one that does not starts at
    // the margin and takes the whole view.
    const int x = needH ? 3 : (cw - dw) / 2 + 3, width = needH ? vw : dw;
    const int y = needV ? 3 : (ch - dh) / 2 + 3, height = needV ? vh : dh;
    box_ = RectOfSize(l + x, u + y, std::max(0, width), std::max(0, height));
}

void TImaPanelGeometry::BarMoved(bool horizontal, int position) {
    TPanelBar& bar = horizontal ? hBar_ : vBar_;
    bar.Logic.SetPosition(position);
    (horizontal ? scrollX_ : scrollY_) = MulDiv(bar.Logic.Position(), 48, Scale());
}

bool TImaPanelGeometry::ScrollTo(int x, int y, bool relative, bool always) {
    if (!always && !hBar_.Visible && !vBar_.Visible) return false;
    if (relative) {
        x += linkOffsetX_;
        y += linkOffsetY_;
    }
    const int s = Scale();
    // An image that fits across stays put: its bar has nothing to scroll.
    if ((always || hBar_.Visible) && needH_) hBar_.Logic.SetPosition(MulDiv(x, s, 48));
    if ((always || vBar_.Visible) && needV_) vBar_.Logic.SetPosition(MulDiv(y, s, 48));
    // Both offsets are read back from the bars, so a limited position counts, not the requested
    // one. An axis that fits returns to 0.
    scrollX_ = needH_ ? MulDiv(hBar_.Logic.Position(), 48, s) : 0;
    scrollY_ = needV_ ? MulDiv(vBar_.Logic.Position(), 48, s) : 0;
    return true;
}

TPanelPoint TImaPanelGeometry::ScreenToImage(int x, int y) const {
    const int s = Scale();
    // Rows are flipped: in an image 50 high at double size, unscrolled, box row 10 is picture row
    // 5 from the top and so image row 44. Nothing is clamped, so a point beside the picture gives
    // coordinates outside it.
    return {MulDiv(x, 48, s) + scrollX_, imageHeight_ - (MulDiv(y, 48, s) + scrollY_) - 1};
}

TPanelPoint TImaPanelGeometry::ImageToScreen(int x, int y) const {
    // s / 96 is half a magnified pixel, and 0 at level 0 and below. The 64-bit differences keep
    // far-off coordinates from overflowing in the subtraction.
    const int s = Scale();
    return {s / 96 + MulDiv(s, x - static_cast<int64_t>(scrollX_), 48),
            s / 96 + MulDiv(s, (static_cast<int64_t>(imageHeight_) - y - 1) - scrollY_, 48)};
}

TPanelPoint TImaPanelGeometry::ImageToScreenF(double x, double y) const {
    const int s = Scale();
    // Whole coordinates mean pixel centres: at four times, unscrolled, x = 2.5 gives 12, midway
    // between the centres 10 and 14.
    return {s / 96 + static_cast<int>(SafeRound(s * (x - scrollX_) / 48)),
            s / 96 + static_cast<int>(SafeRound(s * ((imageHeight_ - 1 - y) - scrollY_) / 48))};
}

TPanelPoint TImaPanelGeometry::CenterInImage() const { return ScreenToImage(box_.Width() / 2, box_.Height() / 2); }

TPanelRect TImaPanelGeometry::ImageRectToScreen(int x1, int y1, int x2, int y2) const {
    // The corners may come in any order, since the minimum and maximum are taken on screen, after
    // the rows are flipped.
    const TPanelPoint a = ImageToScreen(x1, y1), b = ImageToScreen(x2, y2);
    const int s = Scale(), h = s / 96;
    // An odd magnification (x1, x3) has its centre one pixel left of the middle.
    const int e = zoomLevel_ <= 0 || zoomLevel_ == 2 ? 1 : 0;
    // At three times, pixel 2 has its centre at 7 and h is 1; the extra one makes the range 6 to
    // 9, exclusive, the full three pixels.
    return {std::min(a.X, b.X) - h, std::min(a.Y, b.Y) - h, std::max(a.X, b.X) + h + e, std::max(a.Y, b.Y) + h + e};
}

TBlitPlan TImaPanelGeometry::PlanBlit(int bitmapWidth, int bitmapHeight) const {
    const int s = Scale();
    // The image pixels the box has room for, which can reach past a bitmap that is smaller than
    // the stored image size.
    const TPanelRect area = RectOfSize(scrollX_, scrollY_, MulDiv(box_.Width(), 48, s), MulDiv(box_.Height(), 48, s));
    TBlitPlan plan;
    plan.Source = {std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, bitmapWidth),
                   std::min(area.Bottom, bitmapHeight)};
    if (plan.Source.Width() <= 0 || plan.Source.Height() <= 0 || box_.Width() <= 0 || box_.Height() <= 0) return {};
    plan.Empty = false;
    const double f = s / 48.0;
    plan.TargetLeft = (plan.Source.Left - area.Left) * f;
    plan.TargetTop = (plan.Source.Top - area.Top) * f;
    plan.TargetWidth = plan.Source.Width() * f;
    plan.TargetHeight = plan.Source.Height() * f;
    // Equal only when clipping removed nothing; otherwise part of the box stays uncovered by the
    // bitmap.
    plan.CoversBox = plan.Source == area;
    return plan;
}

namespace {
// The box pixels whose centres fall inside [start, start + length), as the painter fills a target.
void CoveredPixels(double start, double length, int limit, int& first, int& end) {
    // With start 1.5 and length 3 the centres 1.5, 2.5 and 3.5 fall inside, so first is 1 and end
    // is 4.
    first = std::max(0, static_cast<int>(std::ceil(start - 0.5)));
    end = std::min(limit, static_cast<int>(std::ceil(start + length - 0.5)));
}

// The pixel pair that a bilinear sample at p (pixel centres at whole numbers) mixes: one pixel
// when p lies near it, both neighbours when it lies about half-way.
void SamplePair(double p, int low, int high, int& first, int& second) {
    const double below = std::floor(p);
    const double fraction = p - below;
    // For example 2.1 gives 2 and 2, 2.6 gives 2 and 3, and 2.8 gives 3 and 3. Beyond the edge
    // both are clamped to the border pixel.
    first = static_cast<int>(below) + (fraction > 0.75 ? 1 : 0);
    second = fraction < 0.25 || fraction > 0.75 ? first : first + 1;
    first = IntClamp(first, low, high);
    second = IntClamp(second, low, high);
}
} // namespace

TViewSamples TImaPanelGeometry::PlanSamples(int width, int height, bool smooth) const {
    TViewSamples samples;
    const TBlitPlan plan = PlanBlit(width, height);
    if (plan.Empty) return samples;
    const double perPixel = 48.0 / Scale();
    int left = 0, right = 0, top = 0, bottom = 0;
    CoveredPixels(plan.TargetLeft, plan.TargetWidth, box_.Width(), left, right);
    CoveredPixels(plan.TargetTop, plan.TargetHeight, box_.Height(), top, bottom);
    if (right <= left || bottom <= top) return samples;
    samples.Left = left;
    samples.Top = top;
    samples.CoversBox = left == 0 && top == 0 && right == box_.Width() && bottom == box_.Height();
    TSampleGrid& grid = samples.Grid;
    const TPanelRect& source = plan.Source;
    for (int x = left; x < right; ++x) {
        // Maps the centre of a box pixel back into the image: at double size box column 3 lies at
        // 3.5 * 0.5 = 1.75, inside image column 1.
        const double at = source.Left + (x + 0.5 - plan.TargetLeft) * perPixel;
        if (!smooth) {
            // A centre on a pixel boundary takes the pixel to its left, as the painter does.
            grid.Columns.push_back(IntClamp(static_cast<int>(std::ceil(at)) - 1, source.Left, source.Right - 1));
            continue;
        }
        int first = 0, second = 0;
        // Half a pixel less turns edge-based positions into centre-based ones. The limits are
        // those of the whole image, not of the visible part, so border pixels blend with
        // neighbours just out of view.
        SamplePair(at - 0.5, 0, width - 1, first, second);
        grid.Columns.push_back(first);
        grid.Columns2.push_back(second);
    }
    // Plane rows run from the bottom of the picture, the box's from its top.
    for (int y = top; y < bottom; ++y) {
        const double at = height - source.Top - (y + 0.5 - plan.TargetTop) * perPixel;
        if (!smooth) {
            // With the axis reversed, floor settles a boundary as ceil - 1 does for columns: the
            // pixel nearer the start of the box wins.
            grid.Rows.push_back(IntClamp(static_cast<int>(std::floor(at)), height - source.Bottom, height - source.Top - 1));
            continue;
        }
        int first = 0, second = 0;
        SamplePair(at - 0.5, 0, height - 1, first, second);
        grid.Rows.push_back(first);
        grid.Rows2.push_back(second);
    }
    return samples;
}
