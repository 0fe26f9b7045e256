#include "plugin/devices/uSunEquatorial.h"

#include "atlas/uSun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void EclipticToEquatorialJ2000(double lambda, double beta, double& ra, double& dec) {
    constexpr double kObliquity = 0.40909280422232897; // 23.4392911 degrees
    const double sinE = std::sin(kObliquity), cosE = std::cos(kObliquity);
    ra = std::atan2(std::cos(beta) * std::sin(lambda) * cosE - std::sin(beta) * sinE, std::cos(beta) * std::cos(lambda));
    if (ra < 0) ra += 2 * std::numbers::pi;
    dec = std::asin(std::clamp(std::sin(beta) * cosE + std::cos(beta) * sinE * std::sin(lambda), -1.0, 1.0));
}

bool SunEquatorial(double jd, double& ra, double& dec) {
    double lambda = 0, beta = 0, r = 0;
    const bool ok = EarthHeliocentric(jd, lambda, beta, r);
    EclipticToEquatorialJ2000(lambda, beta, ra, dec);
    return ok;
}
