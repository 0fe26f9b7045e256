#pragma once
// What the growth-curve window shows of a table made by MeasureGrowthCurve (per star row, and a
// last row of means, the flux, magnitude and S/N of each aperture in three columns): the text of
// its Data page and the points of its two charts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TBWImage;

constexpr int kGrowthCurveSeries = 10;

// Platform colour values (blue in the high byte) of the line of star row i, by i modulo 10.
uint32_t GrowthCurveColour(int row);

// "Star 1" / "Average" blocks of aperture lines, an empty line between blocks; the Average block
// is left out for a single star. The words come translated.
std::vector<std::string> GrowthCurveLines(const TBWImage& table);

struct TCurvePoint {
    double X = 0;
    double Y = 0;
};
// The magnitude or S/N points against the aperture number of the first ten stars.
struct TGrowthCurveCharts {
    std::array<std::vector<TCurvePoint>, kGrowthCurveSeries> Magnitude;
    std::array<std::vector<TCurvePoint>, kGrowthCurveSeries> SignalToNoise;
};
TGrowthCurveCharts GrowthCurvePoints(const TBWImage& table);

// The magnitude axis over low..high: a tick step of 1, 2 or 5 times a power of ten that leaves at
// most kGrowthCurveMostTicks readable labels, the number of ticks it gives (the multiples of the
// step in the range) and the decimals its labels need.
constexpr int kGrowthCurveMostTicks = 10;
double GrowthCurveTickStep(double low, double high);
int GrowthCurveTickCount(double low, double high, double step);
int GrowthCurveTickDecimals(double step);
