#include "views/controls/TrackRules.h"

#include "core/LibNumeric.h"
#include "views/controls/ControlColors.h"
#include "views/controls/ControlPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The thumb: a 9 x 9 pointer centred on column 4, the rest transparent.
constexpr TPictureRows ThumbRows = {
    "HHHHHHHHD", "HFFFFFFSD", "HFFFFFFSD", "HFFFFFFSD", "HFFFFFFSD", "HFFFFFFSD", ".HFFFFSD", "..HFFSD",
    "...HSD", "", "", "", "", "", "", ""};

} // namespace

int TrackGrooveOffset(int cross) { return std::max((cross - 9) / 2, 0); }

int TrackValueToPixel(int length, int minValue, int maxValue, int value) {
    const double product =
        std::max(length - 9, 1) * static_cast<double>(value - minValue) / std::max(maxValue - minValue, 1);
    const int p = product < 0 ? 4 : static_cast<int>(RoundHalfEven(product)) + 4;
    return std::min(p, length - 5);
}

int TrackPixelToValue(int length, int minValue, int maxValue, int pixel) {
    const double v = minValue + RoundHalfEven(std::max(maxValue - minValue, 1) * static_cast<double>(pixel - 4) /
                                              std::max(length - 9, 1));
    return static_cast<int>(DoubleClamp(v, minValue, maxValue));
}

std::vector<int> TrackMarkPositions(int length, int minValue, int maxValue, int marks) {
    std::vector<int> out;
    if (marks <= 1) return out;
    const int p0 = TrackValueToPixel(length, minValue, maxValue, minValue);
    const int p1 = TrackValueToPixel(length, minValue, maxValue, maxValue);
    const double step = (p1 - p0 + 1) / static_cast<double>(marks);
    if (step < 2) return out;
    for (int i = 0; i < marks; ++i) out.push_back(static_cast<int>(p0 + i * step));
    out.push_back(p1);
    return out;
}

void TTrackLogic::SetMinValue(int v) {
    min_ = v;
    if (max_ < v) max_ = v;
    SetValue(value_);
}

void TTrackLogic::SetMaxValue(int v) {
    max_ = v;
    if (min_ > v) min_ = v;
    SetValue(value_);
}

void TTrackLogic::SetValue(int v) { value_ = IntClamp(v, min_, max_); }

bool TTrackLogic::MouseDown(int pos, int length) {
    const int thumb = TrackValueToPixel(length, min_, max_, value_);
    if (std::abs(pos - thumb) <= 4) {
        grabbed_ = true;
        grabOffset_ = pos - thumb;
        return false;
    }
    SetValue(pos > thumb ? value_ + increment_ : value_ - increment_);
    return true;
}

bool TTrackLogic::MouseMove(int pos, int length) {
    if (!grabbed_) return false;
    const int v = TrackPixelToValue(length, min_, max_, pos - grabOffset_);
    if (v == value_) return false;
    value_ = v;
    return true;
}

void TTrackLogic::Key(TTrackKey key) {
    switch (key) {
    case TTrackKey::Left: SetValue(value_ - increment_); break;
    case TTrackKey::Right: SetValue(value_ + increment_); break;
    case TTrackKey::PageUp:
    case TTrackKey::Up: SetValue(value_ - 2 * increment_); break;
    case TTrackKey::PageDown:
    case TTrackKey::Down: SetValue(value_ + 2 * increment_); break;
    }
}

void PaintTrack(TControlRaster& raster, const TTrackLogic& track, const TTrackLook& look) {
    const int S = raster.Width();
    const int g = TrackGrooveOffset(raster.Height());
    const uint32_t f = look.focused ? 0x101010 : 0;
    raster.FillRect(0, 0, S, raster.Height(), look.face);
    raster.FillRect(1, g + 3, S - 1, g + 6, look.bar);
    const uint32_t dark = SubColorBytes(look.face, 0x808080 + f);
    raster.Line(0, g + 5, 0, g + 2, dark);
    raster.Line(0, g + 2, S - 1, g + 2, dark);
    const uint32_t shade = SubColorBytes(look.face, 0x303030 + f);
    raster.Line(0, g + 6, S - 1, g + 6, shade);
    raster.Line(S - 1, g + 6, S - 1, g + 2, shade);
    // The marks stay visible while the thumb is dragged: the whole control is painted each time.
    const int markTop = look.flipMarks ? g + 9 : g - 3;
    for (int x : TrackMarkPositions(S, track.MinValue(), track.MaxValue(), look.marks))
        raster.Line(x, markTop, x, markTop + 3, look.grayText);
    const std::array<TPictureColour, 4> palette{{{'H', 0xFFFFFF},
                                                 {'F', AddColorBytes(look.face, 0x080808)},
                                                 {'S', SubColorBytes(look.face, 0x505050)},
                                                 {'D', 0x404040}}};
    DrawPicture(raster, ThumbRows, palette, TrackValueToPixel(S, track.MinValue(), track.MaxValue(), track.Value()) - 4, g);
}

TControlRaster TransposeRaster(const TControlRaster& raster) {
    TControlRaster out(raster.Height(), raster.Width());
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x) out.SetPixel(y, x, raster.Pixel(x, y));
    return out;
}
