#pragma once
// The Sun and the planets Mercury to Neptune seen from the centre of the Earth: astrometric
// places in the J2000 frame of the atlas (light time, no aberration or nutation) from the VSOP87B
// series, their distances, apparent diameters and visual magnitudes.
#include <string_view>

enum class TSolarBody { Sun, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune };
inline constexpr int kSolarBodies = 8;

struct TBodyPlace {
    double RA = 0, Dec = 0; // degrees, J2000
    double Distance = 0;    // AU from the Earth
    double Diameter = 0;    // arcseconds
    double Magnitude = 0;
};

// At a Julian date in UT; false only when a built-in series table is damaged.
bool SolarBodyPlace(TSolarBody body, double jd, TBodyPlace& place);
// "Sun", "Mercury", ... (English, as Find takes them).
const char* SolarBodyName(TSolarBody body);
// The body of a name in any case; false for other text.
bool FindSolarBody(std::string_view name, TSolarBody& body);
// TT - UT in seconds: observed to 2020, predicted to 2100, the long-term parabola outside.
double SolarSystemDeltaT(double jd);
