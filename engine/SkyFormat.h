#pragma once
// Coordinates and angles as the star list, the astrometry dialogs and the image window show them.
// Sexagesimal texts round by adding half a unit of their last digit, then truncate each part. A value
// that is not finite or beyond a billion degrees shows as a missing one: an empty text, zero parts.
#include <string>

// "%-9.6f".
std::string FormatDegrees(double degrees);
// "%-10.6f" with "+" in front of values above 0.
std::string FormatSignedDegrees(double degrees);

// Right ascension given in degrees: "HH MM SS.sss", "HH MM SS.s", "HH MM.m".
std::string FormatRaHms3(double raDegrees);
std::string FormatRaHms1(double raDegrees);
std::string FormatRaHm1(double raDegrees);
// Declination in degrees, "+" for zero and above: "+DD MM SS.ss", "+DD MM SS", "+DD MM".
std::string FormatDecDms2(double decDegrees);
std::string FormatDecDms0(double decDegrees);
std::string FormatDecDm0(double decDegrees);

// Whole arc-minutes (not reduced to degrees) and seconds to 0.01: "12' 3.5\"".
std::string FormatArcMinSec(double radians);
// "yyyy-mm-ddThh:mm:ss"; "?" for 0 and for 2451545.0, the dates that stand for an unknown one.
std::string FormatJulianDateIso(double jd);

// The truncated parts of a right ascension or of the absolute value of a declination after the
// rounding offset: whole units, minutes, seconds and `decimals` digits of the seconds.
struct TSexagesimalParts {
    long long Units = 0;
    long long Minutes = 0;
    long long Seconds = 0;
    long long Fraction = 0;
};
// Hours of a right ascension; the offset is in seconds of time; 24 hours and more wrap to 0.
TSexagesimalParts RaParts(double raDegrees, double offsetSeconds, int decimals);
// Degrees of |dec|; the offset is in arc-seconds.
TSexagesimalParts DecParts(double decDegrees, double offsetArcSeconds, int decimals);
