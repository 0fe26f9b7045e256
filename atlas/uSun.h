#pragma once
// The Sun as seen from the Earth, from the truncated VSOP87B Earth series, in the FK5 frame of
// the J2000 ecliptic. False only when the built-in series table is damaged.

// Geocentric ecliptic longitude and latitude of the Sun (radians) and its distance (AU).
bool EarthHeliocentric(double jd, double& l, double& b, double& r);
// The Sun's geocentric rectangular J2000 ecliptic position in AU.
bool SunGeocentric(double jd, double& x, double& y, double& z);
