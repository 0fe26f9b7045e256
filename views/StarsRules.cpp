#include "views/StarsRules.h"

#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "engine/Astrometry.h"
#include "engine/SkyFormat.h"
#include "engine/StarList.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr const char* kTitles[kStarColumns] = {"N#",  "Xc",  "Yc",      "ADU",     "A",      "P",      "R.A.\xC2\xB0",
                                               "DEC.\xC2\xB0", "R.A.", "DEC",     "Mag.",   "O-C pos", "O-C mag",
                                               "Fwhm X", "Fwhm Y", "S/N", "S-G-B"};

// The key difference of two stars for a column: above 0 when a comes before b.
double KeyDifference(const TStarItem& a, const TStarItem& b, int column) {
    const auto key = [column](const TStarItem& s) -> double {
        switch (column) {
        case 0: return -s.Id;
        case 1: return s.Xc;
        case 2: return s.Yc;
        case 3: return s.Adu;
        case 6: case 8: return s.Ra;
        case 7: case 9: return s.Dec;
        case 10: return -s.Mag;
        case 11: return s.EPos;
        case 12: return s.EMag;
        case 13: return s.FwhmX;
        case 14: return s.FwhmY;
        case 15: return s.SN;
        case 16: return s.R1 * 10000.0 + s.R3 * 100.0 + s.R2 + 0.001 * std::log(s.Adu);
        default: return 0;
        }
    };
    const int da = static_cast<int>(a.FlagA) - static_cast<int>(b.FlagA);
    const int dp = static_cast<int>(a.FlagP) - static_cast<int>(b.FlagP);
    if (column == 4) return 2 * da + dp;
    if (column == 5) return da + 2 * dp;
    return key(a) - key(b);
}

void QuickSort(TStarList& stars, int lo, int hi, int column, bool reversed) {
    const auto before = [&](const TStarItem& a, const TStarItem& b) {
        const double d = KeyDifference(a, b, column);
        return reversed ? d < 0 : d > 0;
    };
    int i = lo, j = hi;
    const TStarItem pivot = stars[(lo + hi) / 2];
    while (i <= j) {
        while (before(stars[i], pivot)) ++i;
        while (before(pivot, stars[j])) --j;
        if (i <= j) {
            std::swap(stars[i], stars[j]);
            ++i;
            --j;
        }
    }
    if (lo < j) QuickSort(stars, lo, j, column, reversed);
    if (i < hi) QuickSort(stars, i, hi, column, reversed);
}

std::string Fixed(double value, int decimals) { return FormatFixed(value, decimals); }

} // namespace

std::string StarColumnTitle(int column) {
    return column >= 0 && column < kStarColumns ? kTitles[column] : std::string();
}

std::string StarCellText(const TStarItem& s, int index, int column) {
    switch (column) {
    case 0: return FormatInt(index + 1);
    case 1: return Fixed(s.Xc, 2);
    case 2: return Fixed(s.Yc, 2);
    case 3: return FormatGeneral(s.Adu, 9);
    case 6: return s.HasCoords ? Fixed(s.Ra, 6) : std::string();
    case 7: return s.HasCoords ? Fixed(s.Dec, 6) : std::string();
    case 8: return s.HasCoords ? FormatRaHms3(s.Ra) : std::string();
    case 9: return s.HasCoords ? FormatDecDms2(s.Dec) : std::string();
    case 10: return s.HasMag ? Fixed(s.Mag, 3) : std::string();
    case 11: return s.EPos >= 0 ? Fixed(s.EPos, 2) : std::string();
    case 12: return s.EMag >= 0 ? Fixed(s.EMag, 2) : std::string();
    case 13: return Fixed(s.FwhmX, 2);
    case 14: return Fixed(s.FwhmY, 2);
    case 15: return Fixed(s.SN, 2);
    case 16: return FormatGeneral(s.R1 / 2.0, 6) + '-' + FormatInt(s.R2) + '-' + FormatGeneral(s.R3 / 2.0, 6);
    default: return {};
    }
}

void SortStars(TStarList& stars, int column, int& sortedColumn) {
    const bool reversed = column == sortedColumn;
    if (stars.Count() > 1) QuickSort(stars, 0, stars.Count() - 1, column, reversed);
    sortedColumn = reversed ? -1 : column;
}

std::string StarsCaption(const std::string& numberedName, int row, int rowCount, int starCount) {
    std::string caption = TranslateString("Stars") + " " + numberedName;
    if (starCount > 0 && row > 0 && row < rowCount - 1)
        caption += "  [" + FormatInt(row) + "/" + FormatInt(starCount) + "]";
    return caption;
}

std::string SeparationMessage(const TStarItem& first, const TStarItem& second) {
    if (first.HasCoords && second.HasCoords) {
        const double distance = AngularDistance(first.Ra * kDegree, second.Ra * kDegree, first.Dec * kDegree,
                                                second.Dec * kDegree);
        // A pair across 0h takes the short way round, not a difference of nearly 360 degrees.
        double dRa = std::remainder(first.Ra - second.Ra, 360.0);
        if (dRa <= -180) dRa += 360;
        const double angle = std::atan2(second.Dec - first.Dec, std::cos((first.Dec + second.Dec) / 2 * kDegree) * dRa) /
                             kDegree;
        return TranslateString("Separation") + " = " + FormatArcMinSec(distance) + "\r" +
               TranslateString("Position angle") + " = " + FormatFixedWidth(angle, 3, 6) + "\xC2\xB0";
    }
    const double dx = second.Xc - first.Xc, dy = second.Yc - first.Yc;
    return TranslateString("Separation") + " = " + FormatFixedWidth(std::hypot(dx, dy), 2, 6) + " pixel\r" +
           TranslateString("Angle") + " = " + FormatFixedWidth(std::atan2(dy, dx) / kDegree, 3, 6) + "\xC2\xB0";
}
