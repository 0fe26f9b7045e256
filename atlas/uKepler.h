#pragma once
// The ephemeris kernel of the minor-planet table: Kepler's equation, heliocentric positions on
// elliptic, parabolic and hyperbolic orbits (J2000 ecliptic), the step to geocentric equatorial
// coordinates and the magnitudes of minor planets and comets. Radians, AU and days throughout.
#include <cstdint>

inline constexpr int kKeplerTableRows = 61;    // e = 0.00 .. 0.60
inline constexpr int kKeplerTableColumns = 129; // M = k * 2 pi / 128, k = 0 .. 128
inline constexpr double kGaussK = 0.01720209895;

// Fills the starting table of the table method; called once at program start (later calls do
// nothing). Until then SolveKepler starts its Newton steps from M.
void BuildKeplerTable();
// Entry [j][k] = round((E - M) * 10000), for tests.
int16_t KeplerTableEntry(int j, int k);

// Table method for e < 0.6: a table start and two Newton steps.
double SolveKepler(double m, double e);
// Newton iteration from E = M; a step wider than 10 rad is replaced by a reproducible jump.
double SolveKeplerIterative(double e, double m);
double KeplerCorrection(double e, double m);
double EllipticTrueAnomaly(double e, double m);

// A heliocentric position: ecliptic longitude, sine of the latitude and radius.
struct THelioPosition {
    double Lambda = 0;
    double SinBeta = 0;
    double R = 0;
};

// omega: argument of perihelion, node: longitude of the ascending node, a or q in AU,
// m0 the mean anomaly at the epoch, dt the days since the epoch (or since perihelion).
THelioPosition EllipticPosition(double omega, double node, double cosI, double sinI, double e, double a, double m0,
                                double dt);
THelioPosition ParabolicPosition(double omega, double node, double cosI, double sinI, double e, double q, double m0,
                                 double dt);
THelioPosition HyperbolicPosition(double omega, double node, double cosI, double sinI, double e, double q, double m0,
                                  double dt);
void HyperbolicAnomaly(double e, double q, double dt, double& v, double& r);

// From a heliocentric position and the heliocentric Earth (J2000 ecliptic, AU) to the
// geocentric J2000 equator: RA in 0..2 pi, Dec, distance.
void GeocentricEquatorial(double ex, double ey, double ez, double r, double sinBeta, double lambda, double& ra,
                          double& dec, double& delta);
double GeocentricDistance(double ex, double ey, double ez, double r, double sinBeta, double lambda);

// Phase functions of the H-G system for the cosine of the phase angle.
void HGPhase(double cosAlpha, double& phi1, double& phi2);
// Magnitude in tenths; for comets slope is K and absoluteMagnitude g.
int32_t MinorPlanetMagnitude(bool comet, double delta, double r, double sunDistance, double slope,
                             double absoluteMagnitude);
// Decimal logarithm from the exponent and six highest mantissa bits of the single (error below
// 0.017); used where hundreds of thousands of magnitudes are recomputed per date.
double FastLog10(double x);
double CubeRoot(double x);
