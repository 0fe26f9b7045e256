#include "atlas/uSun.h"

#include "atlas/uEarthTerms.h"
#include "core/LibNumeric.h"

#include <cmath>
#include <numbers>

bool EarthHeliocentric(double jd, double& l, double& b, double& r) {
    const double t = (jd - 2451545) / 365250;
    double earthL = 0, earthB = 0;
    if (EvaluateEarthSeries(EarthTerms, EarthTermsLength, t, earthL, earthB, r) != TEarthSeriesStatus::Ok) {
        l = b = r = 0;
        return false;
    }
    // From the dynamical ecliptic to FK5.
    l = earthL + std::numbers::pi - 4.379322e-7;
    const double centuries = 10 * t;
    const double lPrime = l - (1.397 * centuries + 0.00031 * centuries * centuries) * kDegree;
    b = -earthB + 1.89853e-7 * (std::cos(lPrime) - std::sin(lPrime));
    return true;
}

bool SunGeocentric(double jd, double& x, double& y, double& z) {
    double l = 0, b = 0, r = 0;
    const bool ok = EarthHeliocentric(jd, l, b, r);
    x = r * std::cos(b) * std::cos(l);
    y = r * std::cos(b) * std::sin(l);
    z = r * std::sin(b);
    return ok;
}
