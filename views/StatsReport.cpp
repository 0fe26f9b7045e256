#include "views/StatsReport.h"

#include "core/ImaStats.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibNumText.h"
#include "engine/Astrometry.h"
#include "engine/SkyFormat.h"
#include "views/VelmoDocument.h"

namespace {

std::string Aligned(const char* label) { return AlignStr(TranslateString(label)); }

std::string MinMaxText(float value, int x, int y) {
    return FormatGeneral(value, 7) + " @ " + FormatInt(x) + "," + FormatInt(y);
}

constexpr double kArcMinutes = 60 / kDegree;

} // namespace

std::string AlignStr(const std::string& label) {
    std::string text = label + "  .................";
    text.resize(17, ' ');
    return " " + text + "  ";
}

TStatsReport StatisticsReport(TVelmoDocument& document) {
    TStatsReport report;
    document.UpdateDataRange();
    const TQImage& image = document.Image();
    report.Caption = TranslateString("Statistics") + " " + document.NumberedName();
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const bool rectangle = document.SelectionBounds(x1, x2, y1, y2);
    const TStatsRegion region = StatsRegion(image, rectangle, x1, x2, y1, y2);
    std::vector<std::string>& lines = report.Lines;
    const bool whole = !region.Rectangle && !region.Masked;
    if (whole) {
        const std::string& name = document.FileName();
        const std::size_t slash = name.find_last_of('/');
        lines.push_back(Aligned("Path") + (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)));
    }
    const int64_t n = RegionPixelCount(image, region);
    double background = image.Background;
    if (region.Rectangle) {
        report.Caption += " (" + TranslateString("Rectangle") + ")";
        background = RegionMedian(image, region, n);
        lines.push_back(Aligned("Rectangle") + RectExToText(document.SelectionRect()));
    } else if (region.Masked) {
        report.Caption += " (" + TranslateString("Mask") + ")";
        background = RegionMedian(image, region, n);
        lines.push_back(Aligned("Mask") + FormatFixed(static_cast<double>(n) / image.GetPixelCount() * 100, 2) + "%");
    } else {
        lines.push_back(Aligned("Size") + FormatInt(image.GetWidth()) + " x " + FormatInt(image.GetHeight()));
    }
    double ra = 0, dec = 0;
    if (whole && image.AstroValid) {
        lines.push_back(Aligned("Field of view") + FormatFixed(FieldWidthAngle(image) * kArcMinutes, 2) + "' x " +
                        FormatFixed(FieldHeightAngle(image) * kArcMinutes, 2) + "'");
        ++report.ExtraLines;
    }
    if (whole && document.GetCenterCoordinates(ra, dec)) {
        if (image.AstroValid)
            lines.push_back(Aligned("Center") + FormatRaHms1(ra) + "  " + FormatDecDms0(dec));
        else
            lines.push_back(Aligned("Telescope") + FormatRaHm1(ra) + "  " + FormatDecDm0(dec));
        ++report.ExtraLines;
    }
    lines.push_back(Aligned("Pixels") + FormatInt(n));
    const TMinMax m = ImageMinMax(image, region);
    const TMinMax lum = LuminanceMinMax(image, region);
    lines.push_back(Aligned("Min") + MinMaxText(m.Min, m.MinX, m.MinY));
    if (image.IsColor()) lines.push_back(Aligned("Min (Lum)") + MinMaxText(lum.Min, lum.MinX, lum.MinY));
    lines.push_back(Aligned("Max") + MinMaxText(m.Max, m.MaxX, m.MaxY));
    if (image.IsColor()) lines.push_back(Aligned("Max (Lum)") + MinMaxText(lum.Max, lum.MaxX, lum.MaxY));
    lines.push_back(AlignStr("Background") + FormatGeneral(background, 6));
    double sum = 0, deviation = 0;
    LuminanceSumAndDeviation(image, region, n, sum, deviation);
    // No pixel selected: no average to show.
    lines.push_back(Aligned("Average") + (n > 0 ? FormatGeneral(sum / static_cast<double>(n), 8) : std::string("---")));
    lines.push_back(Aligned("Sum") + FormatGeneral(sum, 11));
    lines.push_back(Aligned("Std.deviation") + FormatGeneral(deviation, 8));
    lines.insert(lines.begin(), Aligned("Name") + document.NumberedName());
    return report;
}
