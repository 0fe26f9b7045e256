#include "views/controls/FastBarRules.h"

#include "core/LibNumeric.h"
#include "views/controls/ControlColors.h"

#include <algorithm>
#include <cmath>

bool TFastBarLogic::SetPosition(int value) {
    value = IntClamp(value, 0, max_);
    if (value == position_) return false;
    position_ = value;
    return true;
}

void TFastBarLogic::SetMax(int value) {
    max_ = std::max(value, 0);
    position_ = IntClamp(position_, 0, max_);
}

int TFastBarLogic::ThumbLength(int length) const {
    return std::max(16, static_cast<int>(RoundHalfEven((length - 2 * ButtonSize) * static_cast<double>(pageFraction_))));
}

int TFastBarLogic::ThumbStart(int length) const {
    if (max_ <= 0) return ButtonSize; // an empty range keeps the thumb at the start
    const int64_t room = length - ThumbLength(length) - 2 * ButtonSize;
    return static_cast<int>(room * position_ / max_) + ButtonSize;
}

TFastBarPart TFastBarLogic::PressAt(int pos, int length) {
    if (pos < ButtonSize) {
        SetPosition(position_ - smallChange_);
        return TFastBarPart::BackButton;
    }
    if (pos >= length - ButtonSize) {
        SetPosition(position_ + smallChange_);
        return TFastBarPart::ForwardButton;
    }
    if (!ShowsThumb(length)) return TFastBarPart::None;
    const int start = ThumbStart(length), thumb = ThumbLength(length);
    if (pos > start && pos < start + thumb) {
        dragging_ = true;
        grabOffset_ = pos - start;
        return TFastBarPart::Thumb;
    }
    const int page = static_cast<int>(RoundHalfEven(static_cast<double>(pageFraction_ * 0.8f) * max_));
    SetPosition(pos > start + thumb / 2 ? position_ + page : position_ - page);
    return TFastBarPart::Page;
}

bool TFastBarLogic::DragTo(int pos, int length) {
    if (!dragging_) return false;
    // A thumb that fills nearly the whole track leaves no room to move in: at least one pixel.
    const int room = std::max(1, static_cast<int>(RoundHalfEven((1 - static_cast<double>(pageFraction_)) *
                                                                (length - 2 * ButtonSize))));
    const int64_t v = static_cast<int64_t>(pos - grabOffset_ - ButtonSize) * max_ / room;
    return SetPosition(static_cast<int>(std::clamp<int64_t>(v, 0, max_)));
}

bool TFastBarRepeat::Tick() {
    if (!running_) return false;
    if (!waited_) {
        waited_ = true;
        return false;
    }
    return true;
}

namespace {

void RaisedEdge(TControlRaster& r, int l, int t, int w, int h, const TFastBarColours& c) {
    r.FillRect(l, t, l + w, t + h, c.face);
    r.Line(l, t + h - 1, l, t, c.face);
    r.Line(l, t, l + w - 1, t, c.face);
    r.Line(l + w - 1, t, l + w - 1, t + h, c.darkShadow);
    r.Line(l, t + h - 1, l + w - 1, t + h - 1, c.darkShadow);
    r.Line(l + 1, t + h - 2, l + 1, t + 1, c.highlight);
    r.Line(l + 1, t + 1, l + w - 2, t + 1, c.highlight);
    r.Line(l + w - 2, t + 1, l + w - 2, t + h - 1, c.shadow);
    r.Line(l + 1, t + h - 2, l + w - 2, t + h - 2, c.shadow);
}

void FlatEdge(TControlRaster& r, int l, int t, int w, int h, const TFastBarColours& c) {
    r.FillRect(l, t, l + w, t + h, c.shadow);
    r.FillRect(l + 1, t + 1, l + w - 1, t + h - 1, c.face);
}

// A small black triangle pointing away from the bar's middle.
void Triangle(TControlRaster& r, int cx, int cy, bool pointsBack) {
    for (int k = 0; k < 4; ++k) {
        const int x = pointsBack ? cx - 2 + k : cx + 1 - k;
        r.Line(x, cy - k, x, cy + k + 1, 0x000000);
    }
}

} // namespace

void PaintFastBar(TControlRaster& raster, const TFastBarLogic& bar, TFastBarPart pressed, const TFastBarColours& colours) {
    const int length = raster.Width(), cross = raster.Height();
    const int b = TFastBarLogic::ButtonSize;
    const uint32_t track = AverageColorBytes(colours.face, colours.window);
    for (bool back : {true, false}) {
        const bool down = pressed == (back ? TFastBarPart::BackButton : TFastBarPart::ForwardButton);
        const int left = back ? 0 : length - b;
        if (down)
            FlatEdge(raster, left, 0, b, cross, colours);
        else
            RaisedEdge(raster, left, 0, b, cross, colours);
        Triangle(raster, left + b / 2 + (down ? 1 : 0), cross / 2 + (down ? 1 : 0), back);
    }
    if (!bar.ShowsThumb(length)) {
        raster.FillRect(b, 0, length - b, cross, track);
        return;
    }
    const int start = bar.ThumbStart(length), thumb = bar.ThumbLength(length);
    raster.FillRect(b, 0, start, cross, track);
    raster.FillRect(start + thumb, 0, length - b, cross, track);
    RaisedEdge(raster, start, 0, thumb, cross, colours);
}
