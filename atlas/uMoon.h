#pragma once
// The geocentric Moon from a truncated classical lunar series, and the time scale, obliquity and
// precession it needs. Angles in radians unless named otherwise.

// RA (0..360) and Dec in degrees, mean equator and equinox of J2000, for a Julian date in UT.
void MoonPosition(double jd, double& ra, double& dec);

// TT - UT in seconds, a parabola fitted near 2000 (held constant beyond 50 years from it).
double DeltaT(double jd);
double MeanObliquity(double jd);
void EclipticToEquatorial(double beta, double lambda, double epsilon, double& ra, double& dec);
// From the mean equator and equinox of fromJd to those of toJd.
void Precess(double& ra, double& dec, double fromJd, double toJd);
double NormalizeAngle(double x);

// Ecliptic longitude and latitude of date in degrees and the distance in Earth radii, for T
// Julian centuries (TT) from J2000.
void MoonEcliptic(double t, double& lambda, double& beta, double& distance);
