#include "atlas/uPlanets.h"

#include "atlas/uEarthTerms.h"
#include "atlas/uMoon.h"
#include "atlas/uPlanetTerms.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kArcsecond = kDegree / 3600;
constexpr double kLightDaysPerAU = 0.0057755183;

// TT - UT at 1900, 1905, ... 2100.
constexpr std::array<double, 41> kDeltaT = {
    -2.72, 3.86,  10.46, 17.2,  21.16, 23.62, 24.02,  23.93,  24.33,  26.77,  29.15,  31.07,  33.15, 35.73,
    40.18, 45.48, 50.54, 54.34, 56.86, 60.78, 63.83,  64.69,  66.07,  67.64,  69.8,   72.96,  77.57, 83.51,
    90.65, 98.88, 108.06, 118.07, 128.79, 140.1, 151.88, 163.99, 176.32, 188.74, 201.13, 213.37, 225.33};

// Visual magnitude at 1 AU from the Sun and the Earth and its phase coefficients A, B, C for the
// phase angle i in hundreds of degrees, and the diameter at 1 AU (Explanatory Supplement, 1992).
struct TBodyConstants {
    const char* Name;
    double Magnitude, A, B, C;
    double Diameter;
};
constexpr TBodyConstants kBodies[kSolarBodies] = {
    {"Sun", -26.74, 0, 0, 0, 1919.26},        {"Mercury", -0.36, 3.8, -2.73, 2.0, 6.74},
    {"Venus", -4.29, 0.09, 2.39, -0.65, 16.92}, {"Mars", -1.52, 1.6, 0, 0, 9.36},
    {"Jupiter", -9.25, 0.5, 0, 0, 196.94},     {"Saturn", -8.88, 4.4, 0, 0, 165.6},
    {"Uranus", -7.19, 0.28, 0, 0, 65.8},       {"Neptune", -6.87, 0, 0, 0, 62.2}};

struct TVector {
    double X = 0, Y = 0, Z = 0;
    double Length() const { return std::sqrt(X * X + Y * Y + Z * Z); }
};

// Heliocentric, J2000 dynamical ecliptic, AU.
bool SeriesPosition(const double* table, int length, double jdTT, TVector& v) {
    double l = 0, b = 0, r = 0;
    if (EvaluateEarthSeries(table, length, (jdTT - 2451545) / 365250, l, b, r) != TEarthSeriesStatus::Ok) return false;
    v = {r * std::cos(b) * std::cos(l), r * std::cos(b) * std::sin(l), r * std::sin(b)};
    return true;
}

// The ring plane's tilt to the line of sight: Saturn's pole at RA 40.589, Dec 83.537 (J2000).
double SaturnRingTilt(double ra, double dec) {
    const double poleRa = 40.589 * kDegree, poleDec = 83.537 * kDegree;
    const double sine = std::sin(dec) * std::sin(poleDec) + std::cos(dec) * std::cos(poleDec) * std::cos(ra - poleRa);
    return std::asin(std::fabs(DoubleClamp(sine, -1, 1)));
}

} // namespace

double SolarSystemDeltaT(double jd) {
    const double year = 2000 + (jd - 2451545) / 365.25;
    if (year < 1900 || year > 2100) {
        const double u = (year - 1820) / 100;
        return -20 + 32 * u * u;
    }
    const double at = (year - 1900) / 5;
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(at), kDeltaT.size() - 2);
    return kDeltaT[i] + (at - i) * (kDeltaT[i + 1] - kDeltaT[i]);
}

const char* SolarBodyName(TSolarBody body) { return kBodies[static_cast<int>(body)].Name; }

bool FindSolarBody(std::string_view name, TSolarBody& body) {
    const std::string_view trimmed = TrimText(name);
    for (int i = 0; i < kSolarBodies; ++i)
        if (SameTextAscii(trimmed, kBodies[i].Name)) {
            body = static_cast<TSolarBody>(i);
            return true;
        }
    return false;
}

bool SolarBodyPlace(TSolarBody body, double jd, TBodyPlace& place) {
    place = TBodyPlace{};
    const double jdTT = jd + SolarSystemDeltaT(jd) / 86400;
    TVector earth, helio, geo;
    if (!SeriesPosition(EarthTerms, EarthTermsLength, jdTT, earth)) return false;
    const int index = static_cast<int>(body);
    if (body != TSolarBody::Sun) {
        // The planet where it was when the light now arriving left it.
        double lightTime = 0;
        for (int pass = 0; pass < 3; ++pass) {
            if (!SeriesPosition(PlanetTerms[index - 1], PlanetTermsLength[index - 1], jdTT - lightTime, helio))
                return false;
            geo = {helio.X - earth.X, helio.Y - earth.Y, helio.Z - earth.Z};
            lightTime = geo.Length() * kLightDaysPerAU;
        }
    } else {
        geo = {-earth.X, -earth.Y, -earth.Z};
    }
    const double delta = geo.Length();
    // From the dynamical ecliptic to FK5, as for the Sun (uSun).
    double lambda = std::atan2(geo.Y, geo.X);
    double beta = std::asin(DoubleClamp(geo.Z / delta, -1, 1));
    const double centuries = (jdTT - 2451545) / 36525;
    const double lPrime = lambda - (1.397 * centuries + 0.00031 * centuries * centuries) * kDegree;
    lambda -= 0.09033 * kArcsecond;
    beta += 0.03916 * kArcsecond * (std::cos(lPrime) - std::sin(lPrime));
    double ra = 0, dec = 0;
    EclipticToEquatorial(beta, lambda, MeanObliquity(2451545), ra, dec);
    ra = NormalizeAngle(ra);

    const TBodyConstants& constants = kBodies[index];
    place.RA = ra / kDegree;
    place.Dec = dec / kDegree;
    place.Distance = delta;
    place.Diameter = constants.Diameter / delta;
    if (body == TSolarBody::Sun) {
        place.Magnitude = constants.Magnitude + 5 * std::log10(delta);
        return true;
    }
    const double r = helio.Length(), sunEarth = earth.Length();
    const double cosPhase = DoubleClamp((r * r + delta * delta - sunEarth * sunEarth) / (2 * r * delta), -1, 1);
    const double i = std::acos(cosPhase) / kDegree / 100;
    place.Magnitude =
        constants.Magnitude + 5 * std::log10(r * delta) + i * (constants.A + i * (constants.B + i * constants.C));
    if (body == TSolarBody::Saturn) {
        const double tilt = std::sin(SaturnRingTilt(ra, dec));
        place.Magnitude += (-2.60 + 1.25 * tilt) * tilt;
    }
    return true;
}
