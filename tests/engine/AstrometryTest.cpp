#include "engine/Astrometry.h"

#include "AstrometryTestSupport.h"
#include "core/ImaColor.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kArcsec = kDegree / 3600;

// A north-up image with east on the left: scale arc-seconds a pixel, turned by rotation degrees.
void SetNorthUpSolution(TQImage& image, double ra, double dec, double scale, double rotation) {
    const double s = scale / 3600, r = rotation * kDegree;
    SetSolutionFromCD(image.Solution, image.GetWidth() / 2.0 + 1, image.GetHeight() / 2.0 + 1, -s * std::cos(r),
                      -s * std::sin(r), -s * std::sin(r), s * std::cos(r), ra, dec);
    image.AstroValid = true;
}
} // namespace

TEST(Astrometry, TangentPointIsTheOriginOfStandardCoordinates) {
    double ra = 0, dec = 0;
    StandardToSky(0, 0, -0.5, 0.3, ra, dec);
    EXPECT_NEAR(ra, 2 * kPi - 0.5, 1e-15);
    EXPECT_NEAR(dec, 0.3, 1e-15);
    double xi = 1, eta = 1;
    SkyToStandard(2.0, -1.2, 2.0, -1.2, xi, eta);
    EXPECT_EQ(xi, 0);
    EXPECT_EQ(eta, 0);
}

TEST(Astrometry, StandardCoordinatesRoundTrip) {
    for (double dec0 : {-1.4, -0.3, 0.0, 0.7, 1.55}) {
        for (double dra : {-0.02, 0.0, 0.015}) {
            const double ra0 = 6.2, ra = std::fmod(ra0 + dra, 2 * kPi), dec = dec0 + 0.01;
            double xi = 0, eta = 0, ra2 = 0, dec2 = 0;
            SkyToStandard(ra, dec, ra0, dec0, xi, eta);
            StandardToSky(xi, eta, ra0, dec0, ra2, dec2);
            EXPECT_NEAR(std::remainder(ra2 - ra, 2 * kPi) * std::cos(dec), 0, 1e-12);
            EXPECT_NEAR(dec2, dec, 1e-12);
        }
    }
}

TEST(Astrometry, SeparationsAgreeWithAstropy) {
    const auto lines = ReadValueLines("separations.values");
    ASSERT_EQ(lines.size(), 5u);
    for (const auto& v : lines) {
        const double raA = std::stod(v[0]) * kDegree, decA = std::stod(v[1]) * kDegree;
        const double raB = std::stod(v[2]) * kDegree, decB = std::stod(v[3]) * kDegree;
        EXPECT_NEAR(AngularDistance(raA, raB, decA, decB), std::stod(v[4]), 1e-3 * kArcsec) << v[0];
    }
    EXPECT_EQ(AngularDistance(1.0, 1.0, 0.5, 0.5), 0);
    EXPECT_DOUBLE_EQ(AngularDistance(0, kPi, 0, 0), kPi);
    EXPECT_DOUBLE_EQ(AngularDistance(0.3, 0.3 + kPi, 0.2, -0.2), kPi);
    EXPECT_EQ(Haversine(kPi), 1);
}

TEST(Astrometry, PositionAngleFromDecreasingRightAscensionTowardNorth) {
    EXPECT_DOUBLE_EQ(PositionAngle(1.0, 1.0, 0.2, 0.3), kPi / 2);
    EXPECT_DOUBLE_EQ(PositionAngle(1.0, 0.9, 0.2, 0.2), 0);
    EXPECT_DOUBLE_EQ(PositionAngle(1.0, 1.1, 0.2, 0.2), kPi);
    EXPECT_DOUBLE_EQ(PositionAngle(1.0, 1.0, 0.2, 0.1), -kPi / 2);
}

TEST(Astrometry, FieldSize) {
    TQImage image;
    image.Allocate(1000, 800, false);
    EXPECT_EQ(FieldWidthAngle(image), 0);
    EXPECT_EQ(FieldHeightAngle(image), 0);
    SetNorthUpSolution(image, 150, 30, 1.0, 30);
    // The separation of the outer pixels, widened by one pixel: 1000 and 800 arc-seconds.
    EXPECT_NEAR(FieldWidthAngle(image) / kArcsec, 1000, 0.05);
    EXPECT_NEAR(FieldHeightAngle(image) / kArcsec, 800, 0.05);
}

TEST(Astrometry, NorthAndEast) {
    TQImage image;
    image.Allocate(600, 400, false);
    double north = 1, east = 1;
    FindNorthEastAngles(image, north, east);
    EXPECT_EQ(north, 0);
    EXPECT_EQ(east, 0);
    struct TCase {
        double ra, rotation, north, east;
    };
    // theta points at (cos theta, -sin theta) from the centre: up the rows is 3 pi / 2.
    const TCase cases[] = {{150, 0, 1.5 * kPi, kPi}, {0.001, 0, 1.5 * kPi, kPi}, {359.999, 0, 1.5 * kPi, kPi},
                           {80, 90, kPi, 0.5 * kPi}, {80, -45, 1.75 * kPi, 1.25 * kPi}};
    for (const TCase& c : cases) {
        SetNorthUpSolution(image, c.ra, 20, 2.0, c.rotation);
        FindNorthEastAngles(image, north, east);
        EXPECT_NEAR(north, c.north, 1e-12) << c.ra << " " << c.rotation;
        EXPECT_NEAR(east, c.east, 1e-12) << c.ra << " " << c.rotation;
    }
}
