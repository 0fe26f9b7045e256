#include "atlas/uChart.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TQChart::TQChart() : Epoch(RoundToMinute(JulianDateNow())) { SetField(Field); }

void TQChart::SetCenter(double ra, double dec) {
    if (ra >= 360)
        ra -= 360;
    else if (ra < 0)
        ra += 360;
    // A tiny negative RA plus 360 rounds to 360 itself; RA far outside wraps fully.
    if (!(ra >= 0 && ra < 360)) ra = std::fmod(std::fmod(ra, 360) + 360, 360);
    if (ra >= 360) ra = 0;
    CenterRA = ra;
    CenterDec = std::clamp(dec, -90.0, 90.0);
}

void TQChart::SetField(double field) {
    Field = std::clamp(field, 0.05, 60.0);
    const double limit = 15.5 - 2.5 * std::log(Field);
    StarMagLimit = static_cast<float>(limit > 20 ? 30 : limit);
    SymbolScale = static_cast<float>(1.76 * std::log(Field) + 0.47);
}

void TQChart::SetRotation(double angle) {
    constexpr double kTurn = 2 * std::numbers::pi;
    if (angle >= kTurn)
        angle -= kTurn;
    else if (angle <= -kTurn)
        angle += kTurn;
    if (std::fabs(angle) <= 0.5 * kDegree || std::fabs(angle) >= 359.5 * kDegree) angle = 0;
    Rotation = angle;
    Rotated = angle != 0;
    Sin = std::sin(angle);
    Cos = std::cos(angle);
}

double TQChart::RoundToMinute(double julianDate) {
    const double t = julianDate - 0.5;
    const double whole = std::trunc(t);
    return whole + RoundHalfEven((t - whole) * 1440) / 1440 + 0.5;
}

void TQChart::RotatePlane(double& x, double& y) const {
    const double rx = x * Cos + y * Sin;
    y = -x * Sin + y * Cos;
    x = rx;
}

void TQChart::UnrotatePlane(double& x, double& y) const {
    const double ux = x * Cos - y * Sin;
    y = x * Sin + y * Cos;
    x = ux;
}

void TAtlasProjection::SetCentre(double ra, double dec) {
    CentreRA = ra;
    CentreDec = dec;
    SinDec = std::sin(dec);
    CosDec = std::cos(dec);
}

bool TAtlasProjection::SkyToPlane(double ra, double dec, double& x, double& y) const {
    const double sinDec = std::sin(dec), cosDec = std::cos(dec);
    const double cosRa = std::cos(ra - CentreRA);
    const double cosC = sinDec * SinDec + cosDec * CosDec * cosRa;
    if (!(cosC > 0.5)) {
        x = y = 99;
        return false;
    }
    x = cosDec * std::sin(ra - CentreRA) / cosC;
    y = (sinDec * CosDec - cosRa * cosDec * SinDec) / cosC;
    return true;
}

void TAtlasProjection::PlaneToSky(double x, double y, double& ra, double& dec) const {
    constexpr double kTurn = 2 * std::numbers::pi;
    const double d = CosDec - y * SinDec;
    ra = CentreRA + std::atan2(x, d);
    if (ra < 0)
        ra += kTurn;
    else if (ra >= kTurn)
        ra -= kTurn;
    dec = std::atan((y * CosDec + SinDec) / (std::sqrt(x * x + d * d) + 1e-25));
}
