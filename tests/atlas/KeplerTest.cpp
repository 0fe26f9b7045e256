#include "atlas/uKepler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;

double KeplerResidual(double e, double m, double E) { return E - e * std::sin(E) - m; }
} // namespace

TEST(Kepler, TableMethodAgreesWithTheIterativeSolver) {
    BuildKeplerTable();
    double worst = 0;
    for (int j = 0; j < 600; ++j) {
        const double e = j * 0.001;
        for (int k = -200; k <= 1200; ++k) {
            const double m = k * 2 * kPi / 1000 + 0.0003;
            worst = std::fmax(worst, std::fabs(SolveKepler(m, e) - SolveKeplerIterative(e, m)));
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", worst);
    RecordProperty("worst_radians", text);
    EXPECT_LT(worst, 1e-7);
}

TEST(Kepler, TableHoldsTheCorrectionOfEveryRow) {
    BuildKeplerTable();
    for (int k = 0; k < kKeplerTableColumns; ++k) EXPECT_EQ(KeplerTableEntry(0, k), 0) << k;
    // e = 0.6 at M = 1 rad (k = 20.37): E - M about 0.4676 near column 20.
    for (int j : {10, 35, 60})
        for (int k : {0, 20, 64, 100, 128}) {
            const double e = j * 0.01, m = k * 2 * kPi / 128;
            const double E = m + KeplerTableEntry(j, k) * 1e-4;
            EXPECT_LT(std::fabs(KeplerResidual(e, m, E)), 1e-4) << j << " " << k;
        }
    EXPECT_EQ(KeplerTableEntry(0, 64), 0);
    EXPECT_EQ(KeplerTableEntry(60, 0), 0);
    EXPECT_EQ(KeplerTableEntry(60, 128), 0);
}

TEST(Kepler, IterativeSolverConvergesForNearlyParabolicOrbits) {
    for (double e : {0.6, 0.9, 0.99, 0.9999})
        for (double m : {1e-6, 0.001, 0.3, 3.0, 6.2}) {
            const double E = SolveKeplerIterative(e, m);
            EXPECT_LT(std::fabs(KeplerResidual(e, m, E)), 1e-9) << e << " " << m;
            EXPECT_NEAR(KeplerCorrection(e, m), E - m, 1e-15);
        }
}

TEST(Kepler, TrueAnomalyOfKnownOrbits) {
    BuildKeplerTable();
    // Quarter period on a circle; e = 0.5 at E = pi/2 gives M = pi/2 - 0.5, v = 2 atan(sqrt 3).
    EXPECT_NEAR(EllipticTrueAnomaly(0, kPi / 2), kPi / 2, 1e-12);
    EXPECT_NEAR(EllipticTrueAnomaly(0.5, kPi / 2 - 0.5), 2 * std::atan(std::sqrt(3.0)), 1e-10);
    EXPECT_NEAR(EllipticTrueAnomaly(0.8, kPi / 2 - 0.8), 2 * std::atan(3.0), 1e-10);
}

TEST(Orbits, RadiusAndPlaneOfSimpleOrbits) {
    BuildKeplerTable();
    // Circle of 2 AU in the ecliptic: longitude = node + perihelion + mean motion * dt.
    const double n = kGaussK / (2 * std::sqrt(2.0));
    const THelioPosition circle = EllipticPosition(0.3, 0.2, 1, 0, 0, 2, 0.1, 50);
    EXPECT_NEAR(circle.R, 2, 1e-12);
    EXPECT_NEAR(circle.SinBeta, 0, 1e-15);
    EXPECT_NEAR(circle.Lambda, 0.6 + 50 * n, 1e-12);
    // Polar orbit at perihelion, argument of perihelion 90 degrees: over the north pole.
    const THelioPosition pole = EllipticPosition(kPi / 2, 0, 0, 1, 0.2, 1, 0, 0);
    EXPECT_NEAR(pole.SinBeta, 1, 1e-12);
    EXPECT_NEAR(pole.R, 0.8, 1e-12);
    // A parabola at perihelion and where v = 90 degrees (r = 2q, reached at dt = 4/3 q^1.5 sqrt 2 / k).
    const THelioPosition vertex = ParabolicPosition(0, 0, 1, 0, 1, 0.5, 0, 0);
    EXPECT_NEAR(vertex.R, 0.5, 1e-12);
    EXPECT_NEAR(vertex.Lambda, 0, 1e-12);
    const double q = 0.5, dt = 4.0 / 3 * q * std::sqrt(q) * std::sqrt(2.0) / kGaussK;
    for (double sign : {1.0, -1.0}) {
        const THelioPosition side = ParabolicPosition(0, 0, 1, 0, 1, q, 0, sign * dt);
        EXPECT_NEAR(side.R, 2 * q, 1e-9);
        EXPECT_NEAR(side.Lambda, sign * kPi / 2, 1e-9);
    }
}

TEST(Orbits, HyperbolaFollowsKeplersEquation) {
    // e sinh H - H = N with N from the mean motion of the hyperbola.
    const double e = 1.5, q = 1;
    const double a = q / (1 - e);
    for (double dt : {-200.0, -20.0, 0.0, 30.0, 300.0}) {
        double v = 0, r = 0;
        HyperbolicAnomaly(e, q, dt, v, r);
        const double h = std::acosh((1 - r / a) / e);
        const double n = kGaussK / ((-a) * std::sqrt(-a)) * std::fabs(dt);
        EXPECT_NEAR(e * std::sinh(h) - h, n, 1e-9) << dt;
        EXPECT_NEAR(r, a * (1 - e * e) / (1 + e * std::cos(v)), 1e-9) << dt;
        EXPECT_EQ(v < 0, dt < 0);
    }
}

TEST(Orbits, HyperbolaFarFromPerihelionStopsGrowing) {
    // The anomaly search covers H up to about 3.14; beyond it the radius stays there.
    double v1 = 0, r1 = 0, v2 = 0, r2 = 0;
    HyperbolicAnomaly(1.2, 1, 1e5, v1, r1);
    HyperbolicAnomaly(1.2, 1, 1e6, v2, r2);
    const double a = 1 / (1 - 1.2);
    EXPECT_NEAR(std::acosh((1 - r1 / a) / 1.2), 3.138, 0.002);
    EXPECT_EQ(r1, r2);
}

TEST(Orbits, GeocentricEquatorialFromTheEarth) {
    // A point 1 AU beyond the Earth along the ecliptic at longitude 90 degrees, the Earth at
    // (0, 1, 0): RA 90 degrees, Dec = obliquity, distance 1.
    double ra = 0, dec = 0, delta = 0;
    GeocentricEquatorial(0, 1, 0, 2, 0, kPi / 2, ra, dec, delta);
    EXPECT_NEAR(ra, kPi / 2, 1e-12);
    EXPECT_NEAR(dec, 23.4392911 * kPi / 180, 1e-8);
    EXPECT_NEAR(delta, 1, 1e-12);
    EXPECT_NEAR(GeocentricDistance(0, 1, 0, 2, 0, kPi / 2), 1, 1e-12);
    // Beyond the Sun at longitude 180 degrees, north of the ecliptic: RA just above pi.
    GeocentricEquatorial(0.5, 0, 0, 1, 0.1, kPi, ra, dec, delta);
    EXPECT_GT(ra, kPi);
    EXPECT_LT(ra, 2 * kPi);
}

TEST(Magnitudes, PhaseFunctionsAndTheirTable) {
    double phi1 = 0, phi2 = 0;
    HGPhase(1, phi1, phi2);
    EXPECT_NEAR(phi1, 1, 1e-6);
    EXPECT_NEAR(phi2, 1, 1e-6);
    // 60 degrees: tan 30 = 0.57735.
    HGPhase(0.5, phi1, phi2);
    EXPECT_NEAR(phi1, std::exp(-3.33 * std::pow(std::tan(kPi / 6), 0.63)), 1e-12);
    EXPECT_NEAR(phi2, std::exp(-1.87 * std::pow(std::tan(kPi / 6), 1.22)), 1e-12);
    HGPhase(-0.9, phi1, phi2); // limited to 120 degrees
    double limit1 = 0, limit2 = 0;
    HGPhase(-0.5, limit1, limit2);
    EXPECT_EQ(phi1, limit1);
    EXPECT_EQ(phi2, limit2);
}

TEST(Magnitudes, MinorPlanetAndCometMagnitudes) {
    // The H-G formula with the exact phase functions and the program's logarithm.
    auto exact = [](double r, double delta, double sunDistance, double g, double h) {
        const double c = std::fmax((r * r + delta * delta - sunDistance * sunDistance) / (2 * r * delta), -0.5);
        double phi1 = 0, phi2 = 0;
        HGPhase(c, phi1, phi2);
        return h + 5 * FastLog10(r * delta) - 2.5 * FastLog10((1 - g) * phi1 + g * phi2);
    };
    // Opposition (cos alpha 1), cos alpha 0.9995 (exact phase), 0.998 and 0.3 (table).
    for (const double c : {1.0, 0.9995, 0.998, 0.3}) {
        const double r = 2.5, delta = 1.6, sunDistance = std::sqrt(r * r + delta * delta - 2 * r * delta * c);
        const double m = exact(r, delta, sunDistance, 0.15, 7.2);
        EXPECT_NEAR(MinorPlanetMagnitude(false, delta, r, sunDistance, 0.15, 7.2) / 10.0, m, 0.0502) << c;
    }
    // g + 5 lg delta + 2.5 K lg r.
    EXPECT_EQ(MinorPlanetMagnitude(true, 2, 1.5, 1, 4, 6.5), std::lround(10 * (6.5 + 5 * std::log10(2.0) + 10 * std::log10(1.5))));
    // No triangle (the object at the Earth's place) gives a very faint object, not a crash.
    EXPECT_GT(MinorPlanetMagnitude(false, 0, 0, 1, 0.15, 7), 900);
}

TEST(Magnitudes, FastLogarithm) {
    double worst = 0;
    for (double x = 1e-3; x < 1e6; x *= 1.0137) worst = std::fmax(worst, std::fabs(FastLog10(x) - std::log10(x)));
    EXPECT_LT(worst, 0.017);
    EXPECT_NEAR(CubeRoot(27), 3, 1e-15);
}
