#include "views/controls/GaugeRules.h"

#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "views/controls/ControlColors.h"

#include <cstdlib>

bool TGaugeLogic::SetMinValue(int v) {
    min_ = v;
    if (progress_ < v) progress_ = v;
    return true;
}

bool TGaugeLogic::SetMaxValue(int v) {
    max_ = v;
    if (progress_ > v) progress_ = v;
    return true;
}

bool TGaugeLogic::SetProgress(int v) {
    v = v > max_ ? max_ : (v < min_ ? min_ : v);
    if (v == progress_) return false;
    progress_ = v;
    return true;
}

double TGaugeLogic::Fraction() const {
    if (min_ >= max_) return 0;
    return (DoubleClamp(progress_, min_, max_) - min_) / (static_cast<double>(max_) - min_);
}

int TGaugeLogic::FillLength(int width) const {
    const int W = width - 1;
    const int r = min_ >= max_ ? 1 : static_cast<int>(RoundHalfEven(1 + Fraction() * (W - 2)));
    return r == 1 ? 0 : r;
}

std::string TGaugeLogic::PercentText() const { return FormatInt(static_cast<int64_t>(RoundHalfEven(Fraction() * 100))) + "%"; }

void PaintGauge(TControlRaster& raster, const TGaugeLogic& gauge, const TGaugeColours& colours) {
    const int W = raster.Width() - 1, H = raster.Height() - 1;
    const uint32_t b = colours.face;
    raster.FillRect(0, 0, W + 1, H + 1, b);
    raster.Line(2, 0, W - 1, 0, SubColorBytes(b, 0x404040));
    raster.Line(0, 2, 0, H - 1, SubColorBytes(b, 0x484848));
    raster.Line(W, 2, W, H - 1, SubColorBytes(b, 0x484848));
    raster.Line(2, H, W - 1, H, SubColorBytes(b, 0x505050));
    for (int x : {0, W})
        for (int y : {0, H}) raster.SetPixel(x, y, SubColorBytes(b, 0x141414));
    const uint32_t nearCorner = SubColorBytes(b, 0x2C2C2C);
    for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {W - 1, 0}, {W, 1}, {0, H - 1}, {1, H}, {W - 1, H}, {W, H - 1}})
        raster.SetPixel(x, y, nearCorner);

    const int r = gauge.FillLength(W + 1);
    const int s = (H + 1) / 2;
    for (int i = 1; i <= H - 1 && s > 0; ++i) {
        const int f256 = static_cast<int>(RoundHalfEven((1 - std::abs(i - s) / static_cast<double>(s)) * 256));
        uint32_t bar = MixColorBytes(colours.fore, AddColorBytes(colours.fore, 0x141622), f256);
        if (i < s) bar = AddColorBytes(bar, colours.foreIncr);
        raster.Line(1, i, r + 1, i, bar);
        if (r < W - 1) {
            uint32_t empty = MixColorBytes(colours.back, AddColorBytes(colours.back, 0x1A1A1A), f256);
            if (i < s) empty = AddColorBytes(empty, 0x101010);
            if (i == 2) empty = AddColorBytes(empty, 0x040404);
            if (i == H - 1) empty = AddColorBytes(empty, 0x080808);
            raster.Line(r + 1, i, W, i, empty);
        }
    }
}
