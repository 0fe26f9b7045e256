#include "engine/PlateFit.h"

#include "AstrometryTestSupport.h"
#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "engine/StarList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kMas = kDegree / 3600000;

// Separation of two sky positions in degrees, in radians (small-angle form, fine below a degree).
double Separation(double ra1, double dec1, double ra2, double dec2) {
    const double dra = std::remainder(ra1 - ra2, 360.0) * std::cos(dec1 * kDegree);
    return std::hypot(dra, dec1 - dec2) * kDegree;
}

void AddReference(TStarList& list, double x, double y, double ra, double dec) {
    list.AddCatalogStar(x, y, ra, dec);
}

struct TKnownField {
    int width, height;
    double ra, dec, cd[4];
};

void KnownSolution(const TKnownField& f, TPlateSolution& s) {
    SetSolutionFromCD(s, f.width / 2.0 + 1, f.height / 2.0 + 1, f.cd[0], f.cd[1], f.cd[2], f.cd[3], f.ra, f.dec);
}
} // namespace

TEST(PlateFit, RecoversAKnownTangentPlaneSolution) {
    const TKnownField fields[] = {{4096, 4096, 83.6, 22.0, {-2.8e-4, 1.2e-5, 1.2e-5, 2.8e-4}},
                             {3000, 2000, 359.95, -65.0, {-5e-4, -2e-4, -2e-4, 5e-4}},
                             {1600, 1200, 200.0, 88.5, {1.5e-3, 0, 0, 1.5e-3}}};
    for (const TKnownField& f : fields) {
        TPlateSolution known{};
        KnownSolution(f, known);
        TStarList stars;
        for (int i = 0; i < 15; ++i) {
            const double x = 37.5 + (f.width - 75) * ((i * 7) % 15) / 14.0;
            const double y = 20.25 + (f.height - 40) * ((i * 11) % 15) / 14.0;
            const float xf = static_cast<float>(x), yf = static_cast<float>(y);
            double ra = 0, dec = 0;
            PlateToSky(known, xf, yf, ra, dec);
            AddReference(stars, xf, yf, ra, dec);
        }
        TPlateSolution fitted{};
        ASSERT_TRUE(FitPlateSolution(stars, fitted, f.width / 2.0, f.height / 2.0));
        double worst = 0;
        for (int gx = 0; gx <= 8; ++gx)
            for (int gy = 0; gy <= 8; ++gy) {
                const double x = gx * (f.width - 1) / 8.0, y = gy * (f.height - 1) / 8.0;
                double ra1 = 0, dec1 = 0, ra2 = 0, dec2 = 0;
                PlateToSky(known, x, y, ra1, dec1);
                PlateToSky(fitted, x, y, ra2, dec2);
                worst = std::fmax(worst, Separation(ra1, dec1, ra2, dec2));
            }
        EXPECT_LT(worst, 1 * kMas) << f.ra << " " << f.dec;
    }
}

TEST(PlateFit, AgreesWithAstropyWcs) {
    const auto lines = ReadValueLines("wcs_fields.values");
    ASSERT_FALSE(lines.empty());
    std::size_t i = 0;
    int fields = 0;
    while (i < lines.size()) {
        ASSERT_EQ(lines[i][0], "field");
        const int width = std::stoi(lines[i][1]), height = std::stoi(lines[i][2]);
        const double ra0 = std::stod(lines[i][3]), dec0 = std::stod(lines[i][4]);
        ++i;
        TStarList stars;
        for (; i < lines.size() && lines[i][0] == "star"; ++i)
            AddReference(stars, std::stod(lines[i][1]), std::stod(lines[i][2]), std::stod(lines[i][3]),
                         std::stod(lines[i][4]));
        TPlateSolution fitted{};
        ASSERT_TRUE(FitPlateSolution(stars, fitted, width / 2.0, height / 2.0));
        double ra = 0, dec = 0;
        PlateToSky(fitted, width / 2.0, height / 2.0, ra, dec);
        EXPECT_LT(Separation(ra, dec, ra0, dec0), 1 * kMas) << "field " << fields;
        for (; i < lines.size() && lines[i][0] == "check"; ++i) {
            PlateToSky(fitted, std::stod(lines[i][1]), std::stod(lines[i][2]), ra, dec);
            EXPECT_LT(Separation(ra, dec, std::stod(lines[i][3]), std::stod(lines[i][4])), 1 * kMas);
        }
        ++fields;
    }
    EXPECT_EQ(fields, 3);
}

TEST(PlateFit, RefusesTooFewOrCollinearStars) {
    auto expectRefused = [](const TStarList& stars) {
        TPlateSolution s;
        std::fill(std::begin(s), std::end(s), 7.0);
        EXPECT_FALSE(FitPlateSolution(stars, s, 500, 500));
        for (double v : s) EXPECT_EQ(v, 0);
    };
    TStarList two;
    AddReference(two, 10, 10, 100.0, 20.0);
    AddReference(two, 900, 40, 100.2, 20.01);
    two.AddStar(400, 800, 0, 5, 1, 10); // not a reference star
    expectRefused(two);

    TStarList collinear;
    AddReference(collinear, 10, 10, 100.0, 20.0);
    AddReference(collinear, 510, 260, 100.1, 20.05);
    AddReference(collinear, 1010, 510, 100.2, 20.1);
    expectRefused(collinear);

    // On a line of slope 1/3 whose positions are not exact in binary: rounding leaves the
    // normal equations a tiny nonzero pivot.
    TStarList rounded;
    for (int k = 0; k < 6; ++k) AddReference(rounded, 100 + 310.1 * k, 50 + 310.1 * k / 3, 100 + 0.01 * k, 20 + 0.004 * k);
    expectRefused(rounded);

    TStarList triangle;
    AddReference(triangle, 10, 10, 100.0, 20.0);
    AddReference(triangle, 1010, 10, 100.3, 20.0);
    AddReference(triangle, 10, 1010, 100.0, 20.3);
    TPlateSolution s{};
    EXPECT_TRUE(FitPlateSolution(triangle, s, 500, 500));
}
