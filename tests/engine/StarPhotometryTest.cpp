#include "engine/StarAnnulusSky.h"
#include "engine/StarPhotometry.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/LibFloatArrays.h"
#include "core/LibNumeric.h"
#include "engine/StarShape.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {
// grown := the image grown by pad columns and rows on every side, pixel (x, y) of the image
// moving to (x + pad, y + pad); every pixel is read(x, y) in the image's coordinates.
template <class Read> void Grow(TQImage& grown, const TQImage& image, int pad, const Read& read) {
    grown.Allocate(image.GetWidth() + 2 * pad, image.GetHeight() + 2 * pad, false);
    for (int y = 0; y < grown.GetHeight(); ++y)
        for (int x = 0; x < grown.GetWidth(); ++x) grown.Plane1().SetPixel(x, y, read(x - pad, y - pad));
}

// Pixels of the aperture and of the annulus of a star.
void CountPixels(const TStarItem& star, int& aperture, int& annulus) {
    const TStarAperture ap = StarAperture(star);
    aperture = annulus = 0;
    for (int y = star.Y - ap.Below; y <= star.Y + ap.Above; ++y)
        for (int x = star.X - ap.Below; x <= star.X + ap.Above; ++x) {
            const double d = std::hypot(x - ap.Cx, y - ap.Cy);
            aperture += d <= ap.Radius;
            annulus += d > ap.InnerRadius && d <= ap.OuterRadius;
        }
}
} // namespace

TEST(StarAperture, RadiiOfSmallAndLargeApertures) {
    struct Case {
        int r1, r2, r3;
        double radius, inner, outer, cx;
        int below, above;
    } cases[] = {
        {8, 2, 10, 4.25, 4.25 + 2 - 0.45, 4.25 + 2 + 5, 100.5, 5 + 6, 6 + 6},
        {9, 2, 10, 4.75, 4.75 + 2 - 0.15, 4.75 + 2 + 5, 100, 6 + 6, 6 + 6},
        {21, 1, 0, 10.75, 10.75 + 1 - 0.05, 10.75 + 1, 100, 11, 11},
        {12, 1, 0, 6.25, 6.25 + 1 - 0.15, 7.25, 100.5, 6, 7},
        {14, 1, 7, 7.25, 7.25 + 1 - 0.1, 7.25 + 1 + 3.5, 100.5, 7 + 5, 8 + 5},
    };
    for (const Case& c : cases) {
        const TStarAperture a = StarAperture(InitStarItem(100, 200, 0, c.r1, c.r2, c.r3));
        EXPECT_DOUBLE_EQ(a.Radius, c.radius) << c.r1;
        EXPECT_NEAR(a.InnerRadius, c.inner, 1e-12) << c.r1;
        EXPECT_DOUBLE_EQ(a.OuterRadius, c.outer) << c.r1;
        EXPECT_DOUBLE_EQ(a.Cx, c.cx) << c.r1;
        EXPECT_DOUBLE_EQ(a.Cy, c.cx + 100) << c.r1;
        EXPECT_EQ(a.Below, c.below) << c.r1;
        EXPECT_EQ(a.Above, c.above) << c.r1;
    }
}

// Every star of a field measured at its pixel, with an odd and an even aperture of at least
// 3 FWHM: the flux within the noise of what was injected into the aperture's pixels, the
// centroid and the widths of the bright stars close to the truth.
TEST(MeasureStar, FluxCentroidAndWidthOfInjectedStars) {
    const double noise = 10;
    TStarField field(512, 512, 1000, noise, 41);
    AddStarGrid(field, 64, 3000, 200000, 6);
    const TQImage& image = field.Render();
    for (int r1 : {15, 16}) {
        for (const TFieldStar& truth : field.stars) {
            TStarItem star = InitStarItem(static_cast<int32_t>(std::nearbyint(truth.X)),
                                          static_cast<int32_t>(std::nearbyint(truth.Y)), kNotGiven, r1, 2, 10);
            MeasureStar(image, star, false, true, 0, 3.5f);
            const TStarAperture ap = StarAperture(star);
            int n = 0, annulus = 0;
            CountPixels(star, n, annulus);
            const double injected = field.InjectedFlux(ap.Cx, ap.Cy, ap.Radius);
            // The annulus sky's variance: 3 median - 2 mean of normal samples has about 6.1 sigma^2 / n.
            const double sigma = noise * std::sqrt(n + 6.1 * n * n / annulus);
            EXPECT_NEAR(star.Adu, injected, 4 * sigma) << r1 << " at " << truth.X << "," << truth.Y;
            EXPECT_NEAR(star.ApertureSum, injected + n * 1000.0, 4 * sigma);
            EXPECT_NEAR(star.Sky, 1000, 4 * noise * std::sqrt(6.1 / annulus));
            EXPECT_EQ(star.Adu, std::nearbyint(star.Adu));
            if (truth.Flux < 20000) continue;
            EXPECT_NEAR(star.Xc, truth.X, 0.1);
            EXPECT_NEAR(star.Yc, truth.Y, 0.1);
            const double tolerance = truth.FwhmX >= 5 ? 0.05 : 0.10;
            EXPECT_NEAR(star.FwhmX, truth.FwhmX, tolerance * truth.FwhmX);
            EXPECT_NEAR(star.FwhmY, truth.FwhmY, tolerance * truth.FwhmY);
        }
    }
}

TEST(MeasureStar, SignalToNoiseFromGainAndVariance) {
    TStarField field(100, 100, 200, 0, 1);
    field.AddStar({50, 50, 30000, 4, 4});
    const TQImage& image = field.Render();
    TStarItem star = InitStarItem(50, 50, kNotGiven, 15, 2, 10);
    MeasureStar(image, star, true, false, 0, 3.5f);
    int n = 0, annulus = 0;
    CountPixels(star, n, annulus);
    EXPECT_EQ(star.Sky, 200);
    EXPECT_NEAR(star.SN, std::sqrt(3.5 * star.Adu * star.Adu / (star.Adu + n * 200.0)), 1e-3);
    MeasureStar(image, star, true, false, 25, 1.0f);
    EXPECT_NEAR(star.SN, star.Adu / std::sqrt(star.Adu + n * (200.0 + 25)), 1e-3);
}

TEST(MeasureStar, WithoutAnnulusTheApertureMeanIsTheSky) {
    TStarField field(100, 100, 300, 5, 2);
    field.AddStar({50, 50, 30000, 4, 4});
    const TQImage& image = field.Render();
    TStarItem star = InitStarItem(50, 50, kNotGiven, 9, 1, 0);
    star.SkySpread = 7;
    MeasureStar(image, star, false, true, 0, 3.5f);
    EXPECT_EQ(star.Adu, 0);
    EXPECT_EQ(star.SN, 0);
    EXPECT_GT(star.Sky, 300);
    EXPECT_EQ(star.SkySpread, 7);

    TStarItem given = InitStarItem(50, 50, 300, 9, 1, 0);
    MeasureStar(image, given, false, true, 0, 3.5f);
    EXPECT_NEAR(given.Adu, 30000 * 0.99, 600);
}

TEST(MeasureStar, AGivenSkyIsKeptUnlessForced) {
    TStarField field(100, 100, 300, 5, 3);
    const TQImage& image = field.Render();
    TStarItem star = InitStarItem(50, 50, 250, 9, 1, 10);
    MeasureStar(image, star, false, true, 0, 3.5f);
    EXPECT_EQ(star.Sky, 250);
    EXPECT_NEAR(star.SkySpread, 0.43 * 5, 0.5);
    EXPECT_GT(star.Adu, 40 * 50);
    MeasureStar(image, star, true, true, 0, 3.5f);
    EXPECT_NEAR(star.Sky, 300, 3); // 4 sigma of the annulus sky over 265 samples of noise 5
}

// 21 pixels within radius 2.75: 20 at 10.25 and one at 100.5 over a given sky of 10 give 95.5.
TEST(MeasureStar, WholeFluxOnIntegerImagesOnly) {
    TQImage image;
    image.Allocate(60, 60, false);
    image.Plane1().Fill(10.25f);
    image.SetPixel(30, 30, 100.5f);
    TStarItem star = InitStarItem(30, 30, 10, 5, 1, 0);
    MeasureStar(image, star, false, false, 0, 3.5f);
    EXPECT_DOUBLE_EQ(star.ApertureSum, 20 * 10.25 + 100.5);
    EXPECT_EQ(star.Adu, 96); // half to even
    image.RealFloat = true;
    MeasureStar(image, star, false, false, 0, 3.5f);
    EXPECT_DOUBLE_EQ(star.Adu, 95.5);
}

TEST(MeasureStar, ApertureOutsideOneToTwoHundredThrowsAndChangesNothing) {
    TQImage image;
    image.Allocate(60, 60, false);
    image.Fill(0);
    for (int r1 : {0, 201, 255}) {
        TStarItem star = InitStarItem(30, 30, 5, static_cast<uint8_t>(r1), 1, 10);
        star.Adu = 123;
        try {
            MeasureStar(image, star, true, true, 0, 3.5f);
            ADD_FAILURE() << r1;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Star R1");
        }
        EXPECT_EQ(star.Adu, 123);
        EXPECT_EQ(star.Sky, 5);
    }
    TStarItem largest = InitStarItem(30, 30, kNotGiven, 200, 0, 0);
    EXPECT_NO_THROW(MeasureStar(image, largest, true, true, 0, 3.5f));
}

// Boxes inside the plane, touching an edge and reaching past it: the measurement reads the
// mirrored pixels there and the centroid the outside value; on a plane that holds those values as
// real pixels both give the same figures.
TEST(MeasureStar, BoxesAtTheEdgesReadWhatLiesBeyond) {
    constexpr int kPad = 24;
    TStarField field(80, 70, 1000, 10, 47);
    field.AddStar({70, 60, 60000, 3, 3});
    // A steep slope, so that a pixel of another row or column never passes for the right one.
    TQImage& image = field.Render();
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 80; ++x) *image.Plane1().PixelAddr(x, y) += 40.0f * x + 7.0f * y;
    TQImage mirrored, outside;
    Grow(mirrored, image, kPad, [&](int x, int y) { return image.GetLuminanceMirrored(x, y); });
    Grow(outside, image, kPad, [&](int x, int y) { return image.GetLuminance(x, y); });
    struct TSpot {
        int32_t X, Y;
    };
    // The measurement's box reaches 14 pixels, its outermost pixels read 13 out; the centroid's
    // 9 pixels, all read. 66 and 71 read the last column, 67 and 72 the one beyond; 13 and 9 the
    // first, 12 and 8 the one before.
    for (const TSpot spot : {TSpot{66, 40}, {67, 40}, {71, 40}, {72, 40}, {79, 40}, {40, 56}, {40, 57}, {40, 61},
                             {40, 62}, {70, 60}, {79, 69}, {13, 30}, {12, 30}, {9, 30}, {8, 30}, {30, 9},
                             {30, 8}, {0, 0}}) {
        TStarItem edge = InitStarItem(spot.X, spot.Y, kNotGiven, 11, 1, 13);
        TStarItem inside = InitStarItem(spot.X + kPad, spot.Y + kPad, kNotGiven, 11, 1, 13);
        MeasureStar(image, edge, true, true, 0, 3.5f);
        MeasureStar(mirrored, inside, true, true, 0, 3.5f);
        EXPECT_EQ(edge.ApertureSum, inside.ApertureSum) << spot.X << ", " << spot.Y;
        EXPECT_EQ(edge.Sky, inside.Sky) << spot.X << ", " << spot.Y;
        EXPECT_EQ(edge.SkySpread, inside.SkySpread) << spot.X << ", " << spot.Y;
        float ex = 0, ey = 0, ix = 0, iy = 0;
        const double flux = CentroidInCircle(image, 9, 9, 500, 9, spot.X, spot.Y, ex, ey);
        EXPECT_EQ(flux, CentroidInCircle(outside, 9, 9, 500, 9, spot.X + kPad, spot.Y + kPad, ix, iy))
            << spot.X << ", " << spot.Y;
        EXPECT_NEAR(ex + kPad, ix, 1e-3);
        EXPECT_NEAR(ey + kPad, iy, 1e-3);
    }
}

// The callback sees the gap and the ring just outside the annulus, never the aperture.
TEST(MeasureStar, CallbackVisitsTheGapAndTheOuterEdge) {
    TQImage image;
    image.Allocate(80, 80, false);
    image.Fill(0);
    for (int r1 : {7, 8}) {
        TStarItem star = InitStarItem(40, 40, kNotGiven, r1, 3, 8);
        const TStarAperture ap = StarAperture(star);
        int gap = 0, edge = 0;
        MeasureStar(image, star, true, true, 0, 3.5f, [&](int32_t x, int32_t y) {
            const double d = std::hypot(x - ap.Cx, y - ap.Cy);
            if (d > ap.Radius && d <= ap.InnerRadius) ++gap;
            else if (d > ap.OuterRadius && d <= ap.OuterRadius + 0.95) ++edge;
            else ADD_FAILURE() << x << "," << y;
        });
        EXPECT_GT(gap, 20);
        EXPECT_GT(edge, 20);
    }
}

// Each pixel of the box goes by its own distance: to the aperture's sum, to the callback (gap and
// outer edge) or to the sky samples, in row order from the bottom; inside the image, across its
// edges, in colour, with and without an annulus.
TEST(MeasureStar, EveryPixelByItsOwnDistance) {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(0, 50);
    TQImage mono, colour;
    mono.Allocate(70, 60, false);
    colour.Allocate(70, 60, true);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 70; ++x) {
            mono.Plane1().SetPixel(x, y, 1000 + noise(random) + 3.1f * x + 0.7f * y);
            colour.Plane1().SetPixel(x, y, noise(random));
            colour.RedPlane().SetPixel(x, y, noise(random) + x);
            colour.BluePlane().SetPixel(x, y, noise(random) + y);
        }
    struct TSpot {
        int32_t X, Y;
    };
    for (const TQImage* image : {&mono, &colour})
        for (const TSpot spot : {TSpot{35, 30}, {2, 57}, {68, 1}})
            for (int r1 : {1, 2, 3, 4, 8, 11, 12, 21, 40})
                for (int r2 : {0, 1, 3})
                    for (int r3 : {0, 1, 6, 13, 17}) {
                        TStarItem star = InitStarItem(spot.X, spot.Y, kNotGiven, r1, r2, r3);
                        const TStarAperture ap = StarAperture(star);
                        double sum = 0;
                        int n = 0;
                        std::vector<float> samples;
                        std::vector<std::pair<int, int>> expectedVisits, visits;
                        for (int y = star.Y - ap.Below; y <= star.Y + ap.Above; ++y)
                            for (int x = star.X - ap.Below; x <= star.X + ap.Above; ++x) {
                                const double dx = x - ap.Cx, dy = y - ap.Cy;
                                const double d = std::sqrt(dx * dx + dy * dy);
                                if (d <= ap.Radius) {
                                    sum += image->GetLuminanceMirrored(x, y);
                                    ++n;
                                } else if (d <= ap.InnerRadius) {
                                    expectedVisits.emplace_back(x, y);
                                } else if (r3 > 0 && d <= ap.OuterRadius) {
                                    samples.push_back(image->GetLuminanceMirrored(x, y));
                                } else if (r3 > 0 && d <= ap.OuterRadius + 0.95) {
                                    expectedVisits.emplace_back(x, y);
                                }
                            }
                        double spread = 0;
                        const double sky = samples.empty()
                                               ? sum / n
                                               : AnnulusSky(samples, static_cast<int>(samples.size()), spread);
                        MeasureStar(*image, star, true, true, 0, 3.5f,
                                    [&](int32_t x, int32_t y) { visits.emplace_back(x, y); });
                        const std::string where = std::to_string(spot.X) + "," + std::to_string(spot.Y) + " " +
                                                  std::to_string(r1) + " " + std::to_string(r2) + " " +
                                                  std::to_string(r3);
                        EXPECT_EQ(star.ApertureSum, sum) << where;
                        EXPECT_EQ(star.Sky, static_cast<float>(sky)) << where;
                        EXPECT_EQ(star.SkySpread, static_cast<float>(spread)) << where;
                        EXPECT_EQ(visits, expectedVisits) << where;
                    }
}

// The centroid takes the pixels whose squared distance from any centre is within the radius's.
TEST(CentroidInCircle, EveryPixelByItsOwnDistance) {
    std::mt19937 random(19);
    std::uniform_real_distribution<float> noise(0, 100);
    std::uniform_real_distribution<double> place(-4, 64);
    TQImage image;
    image.Allocate(60, 60, false);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) image.Plane1().SetPixel(x, y, noise(random) + 2.3f * x);
    for (int i = 0; i < 400; ++i) {
        const double cx = place(random), cy = place(random), radius = 0.5 + noise(random) / 8;
        const int32_t below = 1 + i % 11, above = 1 + i % 13;
        const int64_t x0 = SafeRound(cx - 0.25), y0 = SafeRound(cy - 0.25);
        double flux = 0, sx = 0, sy = 0;
        for (int64_t row = y0 - below; row <= y0 + above; ++row)
            for (int64_t col = x0 - below; col <= x0 + above; ++col) {
                const double dx = col - cx, dy = row - cy;
                if (dx * dx + dy * dy > radius * radius) continue;
                const double w = image.GetLuminance(static_cast<int>(col), static_cast<int>(row)) - 40;
                if (!(w >= 0)) continue;
                flux += w;
                sx += w * col;
                sy += w * row;
            }
        float xc = 0, yc = 0;
        EXPECT_EQ(CentroidInCircle(image, below, above, 40, radius, cx, cy, xc, yc), flux) << cx << " " << cy;
        if (flux > 0) {
            EXPECT_EQ(xc, static_cast<float>(sx / flux)) << cx << " " << cy;
            EXPECT_EQ(yc, static_cast<float>(sy / flux)) << cx << " " << cy;
        }
    }
}

// Only the first 20000 annulus pixels, in row order from the bottom, give the sky.
TEST(MeasureStar, SkyComesFromTheFirstTwentyThousandSamples) {
    TQImage image;
    image.Allocate(400, 400, false);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) image.SetPixel(x, y, y < 200 ? 100.0f : 200.0f);
    // Centred on the first row of 200: without the limit the upper half would win the median.
    TStarItem star = InitStarItem(200, 200, kNotGiven, 1, 0, 250); // about 49700 annulus pixels
    MeasureStar(image, star, true, false, 0, 3.5f);
    EXPECT_EQ(star.Sky, 100);
    TStarItem inner = InitStarItem(200, 200, kNotGiven, 1, 0, 150); // about 18000
    MeasureStar(image, inner, true, false, 0, 3.5f);
    EXPECT_EQ(inner.Sky, 200);
}

TEST(MeasureStar, SolutionsGiveSkyPositionAndMagnitude) {
    TStarField field(200, 200, 1000, 5, 4);
    field.AddStar({100.3, 99.6, 50000, 4, 4});
    TQImage& image = field.Render();
    TFitsStrings& h = image.Header();
    InitFitsHeader(h);
    SetFitsReal(h, "CRPIX1", 100, true);
    SetFitsReal(h, "CRPIX2", 100, true);
    SetFitsReal(h, "CRVAL1", 150, true);
    SetFitsReal(h, "CRVAL2", 30, true);
    SetFitsReal(h, "CDELT1", -2.7777778e-4, true);
    SetFitsReal(h, "CDELT2", 2.7777778e-4, true);
    SetFitsReal(h, "PPOLY0", 25, true);
    SetFitsReal(h, "PPOLY1", -1.0857, true);
    image.ReadSolution();
    ASSERT_TRUE(image.AstroValid);
    ASSERT_TRUE(image.PhotoValid);
    TStarItem star = InitStarItem(100, 100, kNotGiven, 15, 2, 10);
    MeasureStar(image, star, true, true, 0, 3.5f);
    ASSERT_TRUE(star.HasCoords);
    ASSERT_TRUE(star.HasMag);
    double ra = 0, dec = 0;
    image.PixelToSky(star.Xc, star.Yc, ra, dec);
    EXPECT_DOUBLE_EQ(star.Ra, ra);
    EXPECT_DOUBLE_EQ(star.Dec, dec);
    EXPECT_NEAR(star.Mag, 25 - 1.0857 * std::log(50000.0), 0.01);

    TStarItem plain = InitStarItem(100, 100, kNotGiven, 15, 2, 10);
    image.AstroValid = image.PhotoValid = false;
    MeasureStar(image, plain, true, true, 0, 3.5f);
    EXPECT_FALSE(plain.HasCoords);
    EXPECT_FALSE(plain.HasMag);
}

TEST(StarPassesQuality, FluxWidthsAndSignalToNoiseRange) {
    TStarItem s = InitStarItem(0, 0, 0, 7, 1, 10);
    s.Adu = 100;
    s.FwhmX = s.FwhmY = 3;
    s.SN = 10;
    EXPECT_TRUE(StarPassesQuality(s, 10, 10));
    EXPECT_FALSE(StarPassesQuality(s, 9.9, 1));
    EXPECT_FALSE(StarPassesQuality(s, 100, 10.1));
    s.FwhmY = 50;
    EXPECT_FALSE(StarPassesQuality(s, 100, 1));
    s.FwhmY = 3;
    s.Adu = 0;
    EXPECT_FALSE(StarPassesQuality(s, 100, 1));
}
