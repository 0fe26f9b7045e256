#include "engine/AstrometricResiduals.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "engine/StarList.h"

#include <cmath>

bool ReferenceResidualRms(const TQImage& image, const TStarList& stars, double& rmsRa, double& rmsDec) {
    if (!image.AstroValid) return false;
    double sumRa = 0, sumDec = 0;
    int n = 0;
    for (int i = 0; i < stars.Count(); ++i) {
        const TStarItem& s = stars[i];
        if (!s.FlagA || !s.HasCoords || (s.Xc == 0 && s.Yc == 0)) continue;
        double ra = 0, dec = 0;
        image.PixelToSky(s.Xc, s.Yc, ra, dec);
        double dRa = ra - s.Ra;
        if (dRa > 180) dRa -= 360;
        if (dRa < -180) dRa += 360;
        const double onSky = dRa * std::cos(s.Dec * kDegree) * 3600, inDec = (dec - s.Dec) * 3600;
        sumRa += onSky * onSky;
        sumDec += inDec * inDec;
        ++n;
    }
    if (n < 4) return false;
    rmsRa = std::sqrt(sumRa / (n - 3));
    rmsDec = std::sqrt(sumDec / (n - 3));
    return true;
}
