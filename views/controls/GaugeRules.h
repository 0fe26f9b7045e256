#pragma once
// The progress bar: its range rules, filled length, percentage and painting.
#include "views/controls/ControlRaster.h"

#include <cstdint>
#include <string>

class TGaugeLogic {
public:
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progress_; }
    // Each returns true when the bar must be refreshed.
    bool SetMinValue(int v);
    bool SetMaxValue(int v);
    bool SetProgress(int v);

    // Part of the range done, 0..1 (0 for an empty range).
    double Fraction() const;
    // Last filled column of a bar whose inner width runs 1..width - 2; 0 when nothing is filled.
    int FillLength(int width) const;
    std::string PercentText() const;

private:
    int min_ = 0;
    int max_ = 1000;
    int progress_ = 0;
};

struct TGaugeColours {
    uint32_t face = 0;
    uint32_t fore = 0x28D008;
    uint32_t foreIncr = 0x701880;
    uint32_t back = 0xCCCCCC;
};
void PaintGauge(TControlRaster& raster, const TGaugeLogic& gauge, const TGaugeColours& colours);
