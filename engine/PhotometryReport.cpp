#include "engine/PhotometryReport.h"

#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "engine/SkyFormat.h"
#include "engine/StarList.h"

#include <algorithm>

namespace {

int ImageCount(const TStarList& stars) { return stars.StarsPerImage > 0 ? stars.Count() / stars.StarsPerImage : 0; }

double BlockDate(const TStarList& stars, int image) { return stars[image * stars.StarsPerImage].JD; }

// "0000000.00000": at least seven digits before the point.
std::string FormatJulianColumn(double jd) {
    std::string text = FormatFixed(jd, 5);
    const std::size_t digits = text.find('.') - (text[0] == '-' ? 1 : 0);
    if (digits < 7) text.insert(text[0] == '-' ? 1 : 0, 7 - digits, '0');
    return text;
}
} // namespace

std::string FormatPhotometryRow(const TStarList& stars, int image) {
    const int m = stars.StarsPerImage;
    if (m <= 0 || image < 0 || image >= ImageCount(stars)) return {};
    const double jd = BlockDate(stars, image);
    std::string row = FormatJulianColumn(jd == kJ2000 ? 0 : jd);
    for (int k = image * m; k < (image + 1) * m; ++k) row += ' ' + PadLeft(FormatFixed(std::max(stars[k].Adu, 0.0), 1), 13);
    return row;
}

std::vector<std::string> BuildPhotometryReport(const TStarList& stars, const std::string& firstImage,
                                               const std::string& lastImage) {
    const int images = ImageCount(stars);
    const double start = images > 0 ? BlockDate(stars, 0) : 0;
    const double end = images > 0 ? BlockDate(stars, images - 1) : 0;
    double r1 = 0, r2 = 0, r3 = 0;
    if (stars.Count() > 0) {
        r1 = stars[0].R1 / 2.0;
        r2 = stars[0].R2;
        r3 = stars[0].R3 / 2.0;
    }
    std::vector<std::string> lines = {
        "# Images = " + FormatInt(images) + "  " + firstImage + " ... " + lastImage,
        "# TimeStart = " + FormatJulianDateIso(start) + "  TimeEnd = " + FormatJulianDateIso(end),
        "# SGB = " + FormatGeneral(r1, 6) + ' ' + FormatInt(static_cast<int64_t>(r2)) + ' ' + FormatGeneral(r3, 6),
        "# Julian Date    Object ADU     Reference stars ADU",
    };
    for (int i = 0; i < images; ++i) lines.push_back(FormatPhotometryRow(stars, i));
    return lines;
}
