/*
 * Converts between slider positions and the values shown in edits, mostly as pairs of inverse
 * functions, and derives slider ranges from image levels. The functions keep no state. Positions
 * are whole numbers, so a value sent through a slider and back can lose digits.
 */
#include "dialogs/filters/LiveFilterRules.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int kSliderTop = 1000;

int Rounded(double v) { return static_cast<int>(SafeRound(v)); }
} // namespace

// Integer division after adding 5 rounds to the nearest percent: 994 gives 99 and 995 gives 100.
int PercentOfPosition(int position) { return (position + 5) / 10; }

int PositionOfPercent(double value) { return Rounded(10 * value); }

double ExpValueOfPosition(int position, double top, double curvature) {
    return ExpMap(0, kSliderTop, position, 0, top, curvature);
}

int PositionOfExpValue(double value, double top, double curvature) {
    return Rounded(LogMap(0, top, value, 0, kSliderTop, curvature));
}

double SigmaIncrement(double sigma, double fineStep) { return sigma < 100 ? fineStep : 1; }

// The square law gives small sigmas more of the slider's travel: position 500 is 0.5 squared times
// 10, so 2.5, and the inverse leads back to 500.
double DenoiseSigmaOfPosition(int position) {
    const double f = position / static_cast<double>(kSliderTop);
    return RoundHalfEven(1000 * f * f) / 100;
}

int PositionOfDenoiseSigma(double value) { return Rounded(1000 * std::sqrt(std::max(0.0, value) / 10)); }

double PlainOfPosition(int position) { return position; }

int PositionOfPlain(double value) { return Rounded(value); }

double TenthOfPosition(int position) { return position / 10.0; }

int PositionOfTenth(double value) { return Rounded(10 * value); }

// Levels 100, 200 and 300 with a data maximum of 3000 give Min 100, Max 3000 (4200 capped),
// Default 500 and Increment 58.
TDdpThresholdRange DdpThresholdRange(double p10, double p40, double p95, double dataMax) {
    TDdpThresholdRange range;
    range.Min = Rounded(p10);
    range.Max = Rounded(std::min(dataMax, p40 + 40 * (p95 - p40)));
    range.Default = Rounded(std::min(dataMax, p40 + 3 * (p95 - p40)));
    range.Increment = Rounded((range.Max - range.Min) / 50.0);
    return range;
}

void GradientOffsets(double radius, double angle, double& dx, double& dy) {
    dx = RoundHalfEven(1000 * radius * std::cos(angle * kDegree)) / 1000;
    dy = RoundHalfEven(1000 * radius * std::sin(angle * kDegree)) / 1000;
}

void GradientPolar(double dx, double dy, double& radius, double& angle) {
    radius = RoundHalfEven(1000 * std::hypot(dx, dy)) / 1000;
    // The angle edit holds 0..360: a downward offset turns the long way round, not to 0.
    angle = RoundHalfEven(10 * std::atan2(dy, dx) / kDegree) / 10;
    // An offset of 0, -1 gives -90 and becomes 270.
    if (angle < 0) angle += 360;
}

// Levels 100 and 400 give a span of 300, Low 300 and High 750.
TSkyRange SaturationSkyRange(double p10, double p60, bool floatData) {
    TSkyRange range;
    range.Span = p60 - p10;
    range.Low = (2 * p60 + p10) / 3;
    range.High = range.Low + 1.5 * range.Span;
    if (!floatData) {
        range.Low = Rounded(range.Low);
        range.High = Rounded(range.High);
    }
    return range;
}

// The shift starts from the stored end: 300 with a span of 300 becomes 0 at -100 and 900 at 200.
double ShiftedSkyEnd(double stored, int position, double span, bool floatData) {
    const double end = stored + position * span / 100;
    return floatData ? end : Rounded(end);
}
