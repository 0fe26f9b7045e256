#include "dialogs/measure/GrowthCurveRules.h"

#include "core/ImaBW.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"

#include <algorithm>
#include <cmath>

namespace {
std::string PaddedRight(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string ApertureLine(const TBWImage& table, int row, int aperture) {
    const std::string label = FormatIntRight(aperture + 1, 2) + " (" + FormatFixedWidth(aperture + 0.5, 1, 3) + ")";
    const double flux = std::nearbyint(table.GetPixel(3 * aperture, row));
    return PaddedRight(label, 10) + " " + PaddedRight(FormatGeneral(flux), 9) + " " +
           FormatFixedWidth(table.GetPixel(3 * aperture + 1, row), 3, 4) + "   " +
           FormatFixedWidth(table.GetPixel(3 * aperture + 2, row), 2, -6);
}
} // namespace

uint32_t GrowthCurveColour(int row) {
    static constexpr std::array<uint32_t, kGrowthCurveSeries> kColours{
        0x706070, 0xA02000, 0x00A000, 0x0020A0, 0xA0A0A0, 0xC04000, 0x0040C0, 0xC0A0C0, 0xF0B060, 0x60B0F0};
    return kColours[static_cast<size_t>(row % kGrowthCurveSeries)];
}

std::vector<std::string> GrowthCurveLines(const TBWImage& table) {
    const int stars = table.Height() - 1;
    const int apertures = table.Width() / 3;
    const std::string radius = (TranslateString("Radius") + std::string(11, ' ')).substr(0, 11);
    std::vector<std::string> lines;
    for (int row = 0; row <= stars; ++row) {
        if (row > 0) lines.emplace_back();
        lines.push_back(row < stars ? TranslateString("Star") + " " + FormatInt(row + 1) : TranslateString("Average"));
        lines.push_back(radius + "ADU       MAG     S/N");
        for (int e = 0; e < apertures; ++e) lines.push_back(ApertureLine(table, row, e));
        if (stars == 1) break;
    }
    return lines;
}

TGrowthCurveCharts GrowthCurvePoints(const TBWImage& table) {
    TGrowthCurveCharts charts;
    const int stars = std::min(table.Height() - 1, kGrowthCurveSeries);
    for (int row = 0; row < stars; ++row) {
        for (int e = 0; e < table.Width() / 3; ++e) {
            charts.Magnitude[row].push_back({e + 1.0, table.GetPixel(3 * e + 1, row)});
            charts.SignalToNoise[row].push_back({e + 1.0, table.GetPixel(3 * e + 2, row)});
        }
    }
    return charts;
}

double GrowthCurveTickStep(double low, double high) {
    const double range = std::fabs(high - low);
    if (!(range > 0) || !std::isfinite(range)) return 0.1;
    // The smallest step of the 1-2-5 series that keeps the ticks within the limit.
    double step = std::pow(10.0, std::floor(std::log10(range / kGrowthCurveMostTicks)));
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0})
            if (GrowthCurveTickCount(low, high, factor * step) <= kGrowthCurveMostTicks) return factor * step;
        step *= 10;
    }
}

int GrowthCurveTickCount(double low, double high, double step) {
    // A tick that lies on an end within rounding counts.
    constexpr double kSlack = 1e-9;
    const double first = std::ceil(std::min(low, high) / step - kSlack);
    const double last = std::floor(std::max(low, high) / step + kSlack);
    return static_cast<int>(std::max(0.0, last - first + 1));
}

int GrowthCurveTickDecimals(double step) {
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}
