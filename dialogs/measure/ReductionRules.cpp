#include "dialogs/measure/ReductionRules.h"

#include "core/ImaColor.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "engine/Astrometry.h"
#include "engine/PlateFit.h"
#include "engine/StarList.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The shared rejection loop: fit, then residuals of the references (noting the worst above
// limit, the first in list order on a tie), then drop it while at least minToReject remain.
bool RejectionLoop(TStarList& stars, double limit, int minToReject, const std::function<bool()>& fit,
                   const std::function<double(TStarItem&)>& measure, const std::function<bool&(TStarItem&)>& flag,
                   const std::function<int()>& referenceCount) {
    for (;;) {
        if (!fit()) return false;
        int worst = -1;
        double largest = limit;
        for (int i = 0; i < stars.Count(); ++i) {
            const double residual = measure(stars[i]);
            if (flag(stars[i]) && residual > largest) {
                largest = residual;
                worst = i;
            }
        }
        if (worst < 0 || referenceCount() < minToReject) return true;
        flag(stars[worst]) = false;
    }
}

} // namespace

double RaDifference(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

bool ReduceAstrometry(TStarList& stars, const TStarList& backup, TQImage& image, double limit, double centreX,
                      double centreY) {
    backup.CopyTo(stars);
    const bool solved = RejectionLoop(
        stars, limit, 5, [&] { return FitPlateSolution(stars, image.Solution, centreX, centreY); },
        [&](TStarItem& star) {
            double ra = 0, dec = 0;
            PlateToSky(image.Solution, star.Xc, star.Yc, ra, dec);
            if (!star.FlagA) {
                star.Ra = RoundToDigit(-6, ra);
                star.Dec = RoundToDigit(-6, dec);
                star.HasCoords = true;
                star.EPos = -1;
                return -1.0;
            }
            const double dRa = std::cos(star.Dec * kDegree) * RaDifference(star.Ra, ra) * 3600;
            const double dDec = (star.Dec - dec) * 3600;
            star.EPos = static_cast<float>(RoundToDigit(-2, std::hypot(dRa, dDec)));
            return RoundToDigit(-2, std::hypot(dRa, dDec));
        },
        [](TStarItem& star) -> bool& { return star.FlagA; }, [&] { return stars.CountAstrometric(); });
    image.AstroValid = solved;
    return solved;
}

bool ReducePhotometry(TStarList& stars, const TStarList& backup, TQImage& image, double limit) {
    backup.CopyTo(stars);
    const bool solved = RejectionLoop(
        stars, limit, 4, [&] { return stars.FitMagnitudeScale(image.PhotoPoly); },
        [&](TStarItem& star) {
            const double m = FluxToMagnitude(image.PhotoPoly, star.Adu);
            if (!star.FlagP) {
                star.Mag = RoundToDigit(-3, m);
                star.HasMag = true;
                star.EMag = -1;
                return -1.0;
            }
            star.EMag = static_cast<float>(RoundToDigit(-2, std::fabs(star.Mag - m)));
            return RoundToDigit(-2, std::fabs(star.Mag - m));
        },
        [](TStarItem& star) -> bool& { return star.FlagP; }, [&] { return stars.CountPhotometric(); });
    image.PhotoValid = solved;
    return solved;
}

void UpdateStarMagnitudes(TStarList& stars, const TQImage& image) {
    if (!image.PhotoValid) return;
    for (int i = 0; i < stars.Count(); ++i) {
        TStarItem& star = stars[i];
        if (star.FlagP) continue;
        star.Mag = RoundToDigit(-3, image.FluxToMagnitude(star.Adu));
        star.EMag = -1;
        star.HasMag = true;
    }
}

std::string ResidualLines(std::vector<double> residuals) {
    std::sort(residuals.begin(), residuals.end(), std::greater<>());
    std::string text;
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        if (i % 3 != 0) text += ' ';
        text += FormatFixed(residuals[i], 2);
        if (i % 3 == 2) text += '\n';
    }
    return text;
}

std::string SolutionLines(const TQImage& image) {
    std::string text = "OK\n\n";
    for (double v : image.Solution) text += FormatFixed(v, 12) + '\n';
    return text;
}
