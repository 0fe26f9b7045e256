#pragma once
// The Sun's geometric J2000 right ascension and declination, without nutation or aberration.

// Radians; RA in 0..2pi. False only when the built-in series table is damaged.
bool SunEquatorial(double jd, double& ra, double& dec);
// Ecliptic longitude and latitude to RA (0..2pi) and Dec with the fixed J2000 obliquity; radians.
void EclipticToEquatorialJ2000(double lambda, double beta, double& ra, double& dec);
