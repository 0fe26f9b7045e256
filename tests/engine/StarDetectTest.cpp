#include "engine/StarDetect.h"

#include "core/ImaColor.h"
#include "engine/StarFinder.h"
#include "engine/StarShape.h"
#include "tests/engine/StarField.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// The injected star nearest to (x, y), and its distance.
const TFieldStar& Nearest(const TStarField& field, double x, double y, double& distance) {
    const TFieldStar* best = &field.stars[0];
    distance = 1e30;
    for (const TFieldStar& s : field.stars) {
        const double d = std::hypot(s.X - x, s.Y - y);
        if (d < distance) {
            distance = d;
            best = &s;
        }
    }
    return *best;
}

int FindWithDefaults(const TQImage& image, TStarList& list, int n, double saturation = kNotGiven,
                     double roundness = kNotGiven, double maxFwhm = kNotGiven) {
    return FindStars(image, list, n, kNotGiven, maxFwhm, 12, saturation, roundness, 15, 2, 10, true);
}
} // namespace

// Stars of FWHM 3 to 5 px on a noisy sky, measured with R1 = 15 (at least 3 FWHM).
TEST(FindStars, FindsEveryInjectedStarWithItsCentroidAndWidth) {
    TStarField field(512, 512, 1000, 10, 11);
    AddStarGrid(field, 64, 3000, 200000, 5);
    TStarList list;
    EXPECT_EQ(FindWithDefaults(field.Render(), list, 100), 0);
    ASSERT_EQ(list.Count(), static_cast<int>(field.stars.size()));
    int bright = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const TStarItem& s = list[i];
        double distance = 0;
        const TFieldStar& truth = Nearest(field, s.Xc, s.Yc, distance);
        EXPECT_LT(distance, 0.5) << s.X << "," << s.Y;
        EXPECT_EQ(s.R1, 15);
        EXPECT_EQ(s.R2, 2);
        EXPECT_EQ(s.R3, 10);
        EXPECT_NEAR(s.Sky, 1000, 3);
        if (truth.Flux < 20000) continue;
        ++bright;
        EXPECT_NEAR(s.Xc, truth.X, 0.1);
        EXPECT_NEAR(s.Yc, truth.Y, 0.1);
        const double tolerance = truth.FwhmX >= 5 ? 0.05 : 0.10;
        EXPECT_NEAR(s.FwhmX, truth.FwhmX, tolerance * truth.FwhmX) << s.X << "," << s.Y;
        EXPECT_NEAR(s.FwhmY, truth.FwhmY, tolerance * truth.FwhmY) << s.X << "," << s.Y;
    }
    EXPECT_GT(bright, 30);
}

// Peaks are judged in another order than the finder's, but the stars come in its order, brightest
// peak first, whether the bright ones lie low or high in the field.
TEST(FindStars, StarsComeInTheOrderOfTheirPeaks) {
    TStarField field(1024, 1024, 1000, 10, 12);
    AddStarGrid(field, 64, 3000, 200000, 9);
    const TQImage& image = field.Render();
    TStarList list;
    FindWithDefaults(image, list, 1000);
    TStarFinder finder;
    finder.Detect(image, 1000, DetectionLevelFactor(12));
    ASSERT_GT(list.Count(), 200);
    int next = 0;
    for (int i = 0; i < list.Count(); ++i) {
        while (next < finder.Count() && (finder.Peak(next).X != list[i].X || finder.Peak(next).Y != list[i].Y)) ++next;
        ASSERT_LT(next, finder.Count()) << "star " << i << " at " << list[i].X << "," << list[i].Y;
        ++next;
    }
}

// At the default S/N the level is 4 times the cell noise above its sky: every injected star of the
// field is found, and the noise peaks above that level stand too little above the sky to be kept.
TEST(FindStars, DefaultLevelKeepsEveryInjectedStar) {
    TStarField field(512, 512, 1000, 10, 11);
    AddStarGrid(field, 64, 3000, 200000, 5);
    TStarList list;
    FindStars(field.Render(), list, 1000, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 15, 2, 10, true);
    int matched = 0;
    for (const TFieldStar& s : field.stars)
        for (int i = 0; i < list.Count(); ++i)
            if (std::hypot(list[i].Xc - s.X, list[i].Yc - s.Y) < 0.5) {
                ++matched;
                break;
            }
    EXPECT_EQ(matched, static_cast<int>(field.stars.size()));
    EXPECT_EQ(list.Count(), matched);
}

TEST(FindStars, SaturatedStarsAreRefusedWithASaturationLevel) {
    TStarField field(300, 300, 1000, 10, 21);
    for (int i = 0; i < 4; ++i) field.AddStar({50.0 + 60 * i, 80, 40000, 4, 4});
    for (int i = 0; i < 4; ++i) field.AddStar({50.0 + 60 * i, 200, 4e6, 4, 4}); // peak ~ 2e5
    const TQImage& image = field.Render(60000);
    // Clipped stars look wide: the widths allowed here let them pass on size.
    TStarList list;
    FindWithDefaults(image, list, 100, kNotGiven, kNotGiven, 20);
    EXPECT_EQ(list.Count(), 8);
    FindWithDefaults(image, list, 100, 50000, kNotGiven, 20);
    ASSERT_EQ(list.Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(list[i].Yc, 80, 0.5);
}

TEST(FindStars, StarsElongatedAlongEitherAxisAreRefused) {
    TStarField field(400, 300, 1000, 10, 22);
    for (int i = 0; i < 6; ++i) {
        field.AddStar({40.0 + 60 * i, 50, 50000, 6, 2.5});  // along x
        field.AddStar({40.0 + 60 * i, 150, 50000, 2.5, 6}); // along y
        field.AddStar({40.0 + 60 * i, 250, 50000, 4, 4});
    }
    const TQImage& image = field.Render();
    TStarList list;
    FindWithDefaults(image, list, 100);
    ASSERT_EQ(list.Count(), 6);
    for (int i = 0; i < list.Count(); ++i) EXPECT_NEAR(list[i].Yc, 250, 0.5);
    // Roundness below 1 means its inverse; a wider one lets them in.
    FindWithDefaults(image, list, 100, kNotGiven, 1 / 3.5);
    EXPECT_EQ(list.Count(), 18);
}

TEST(FindStars, QualityCodeNamesTheMainRefusalForSmallCounts) {
    TStarField elongated(400, 100, 1000, 10, 23);
    for (int i = 0; i < 6; ++i) elongated.AddStar({40.0 + 60 * i, 50, 50000, 6, 2.5});
    TStarList list;
    EXPECT_EQ(FindWithDefaults(elongated.Render(), list, 2), 1);
    EXPECT_EQ(FindWithDefaults(elongated.Render(), list, 3), 0);

    TStarField saturated(400, 100, 1000, 10, 24);
    for (int i = 0; i < 6; ++i) saturated.AddStar({40.0 + 60 * i, 50, 4e6, 4, 4});
    EXPECT_EQ(FindWithDefaults(saturated.Render(60000), list, 1, 50000, kNotGiven, 20), 4);

    TStarField few(400, 100, 1000, 10, 25);
    for (int i = 0; i < 5; ++i) few.AddStar({40.0 + 60 * i, 50, 50000, 6, 2.5});
    EXPECT_EQ(FindWithDefaults(few.Render(), list, 1), 6);
}

// Without R1 the apertures follow the image width; with R1 the others are kept as passed.
TEST(FindStars, DefaultAperturesFollowTheWidth) {
    struct Case {
        int width;
        int r1, r3;
    } cases[] = {{1000, 5, 10}, {1501, 7, 11}, {2500, 9, 12}, {3000, 9, 12}, {3001, 11, 12}};
    for (const Case& c : cases) {
        TStarField field(c.width, 90, 1000, 10, 26);
        field.AddStar({c.width / 2.0, 45, 50000, 4, 4});
        TStarList list;
        FindStars(field.Render(), list, 10, kNotGiven, kNotGiven, 12, kNotGiven, kNotGiven, kNotGiven, 7, 7, true);
        ASSERT_EQ(list.Count(), 1) << c.width;
        EXPECT_EQ(list[0].R1, c.r1) << c.width;
        EXPECT_EQ(list[0].R2, 1) << c.width;
        EXPECT_EQ(list[0].R3, c.r3) << c.width;
    }
    TStarField field(300, 90, 1000, 10, 26);
    field.AddStar({150, 45, 50000, 4, 4});
    TStarList list;
    FindStars(field.Render(), list, 10, kNotGiven, kNotGiven, 12, kNotGiven, kNotGiven, 12, 3, 20, false);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].R1, 12);
    EXPECT_EQ(list[0].R2, 3);
    EXPECT_EQ(list[0].R3, 20);
    EXPECT_EQ(list[0].Xc, 0); // no centroid asked for
}

// An even aperture is centred on the upper-right corner of its pixel: the pixel moves to the
// lower-left of the true centre.
TEST(FindStars, EvenAperturesMoveThePixelToTheBrighterSide) {
    struct Case {
        double x, y;
        int px, py;
    } cases[] = {{100.3, 50.3, 100, 50}, {99.7, 49.7, 99, 49}, {100.3, 49.7, 100, 49}};
    for (const Case& c : cases) {
        TStarField field(200, 100, 1000, 0, 27);
        field.AddStar({c.x, c.y, 50000, 4, 4});
        TStarList list;
        FindStars(field.Render(), list, 10, kNotGiven, kNotGiven, 12, kNotGiven, kNotGiven, 12, 2, 10, true);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list[0].X, c.px) << c.x << "," << c.y;
        EXPECT_EQ(list[0].Y, c.py) << c.x << "," << c.y;
    }
}

TEST(FindStars, BrightestStarsComeSortedAndCut) {
    TStarField field(512, 512, 1000, 10, 11);
    AddStarGrid(field, 64, 3000, 200000, 5);
    const TQImage& image = field.Render();
    auto list = FindBrightestStars(image, 10);
    ASSERT_EQ(list->Count(), 10);
    for (int i = 1; i < 10; ++i) EXPECT_GE((*list)[i - 1].Adu, (*list)[i].Adu);
    double distance = 0;
    EXPECT_GT(Nearest(field, (*list)[0].Xc, (*list)[0].Yc, distance).Flux, 100000);
    EXPECT_LT(distance, 0.5); // the default aperture of this width is small
    // A saturation level at the brightest peak leaves that star out.
    const float peak = image.GetLuminance((*list)[0].X, (*list)[0].Y);
    auto limited = FindBrightStarsLimited(image, 10, peak, kNotGiven, kNotGiven);
    ASSERT_EQ(limited->Count(), 10);
    EXPECT_EQ((*limited)[0].X, (*list)[1].X);
    EXPECT_EQ(limited->FindNear((*list)[0].X, (*list)[0].Y, 1), -1);
}

TEST(DetectStarAt, ConfirmsAStarNearThePointAndItsPeak) {
    TStarField field(200, 200, 1000, 10, 31);
    field.AddStar({100.2, 99.8, 30000, 4, 4});
    field.AddStar({150, 150, 30000, 1.2, 1.2}); // narrower than the minimum
    const TQImage& image = field.Render();
    struct Case {
        int x, y;
        bool found;
    } cases[] = {{100, 100, true}, {101, 99, true}, {99, 101, true}, {102, 100, false}, {60, 60, false},
                 {150, 150, false}};
    for (const Case& c : cases) {
        int32_t x = c.x, y = c.y;
        EXPECT_EQ(DetectStarAt(image, x, y, 4.5, 1.5, 10, false), c.found) << c.x << "," << c.y;
        if (c.found) {
            EXPECT_EQ(x, 100);
            EXPECT_EQ(y, 100);
        } else {
            EXPECT_EQ(x, c.x);
        }
    }
    int32_t x = 100, y = 100;
    ASSERT_TRUE(DetectStarAt(image, x, y, 4.5, 1.5, 10, true));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 99);
}

TEST(StarShape, WidthsAndBackgroundAtTheEdges) {
    TStarField field(100, 100, 500, 0, 1);
    field.AddStar({50, 50, 20000, 4, 4});
    const TQImage& image = field.Render();
    float fx = 0, fy = 0;
    ComputeStarFwhm(image, 0, 50, 500, fx, fy);
    EXPECT_EQ(fx, 0.5f);
    EXPECT_EQ(fy, 0.5f);
    ComputeStarFwhm(image, 50, 99, 500, fx, fy);
    EXPECT_EQ(fx, 0.5f);
    ComputeStarFwhm(image, 50, 50, 500, fx, fy);
    EXPECT_NEAR(fx, 4, 0.2);
    float background = 0, noise = 0;
    LocalStarBackground(image, 1, 99, background, noise);
    EXPECT_EQ(background, 500);
    EXPECT_EQ(noise, 1);
    LocalStarBackground(image, 2147483640, 0, background, noise);
    EXPECT_EQ(background, 0);
    EXPECT_EQ(noise, 1);
}

// On a ramp of value x + 100 y + offset the samples rank row by row, so the ranks 114, 170 and 227
// are known pixels, negative or not. Blank (NaN) pixels rank above every value: in the top sampled
// row they change nothing, in the bottom one they move every rank up one row.
TEST(StarShape, BackgroundRanksWithBlankPixels) {
    struct Case {
        int blankRow; // sampled row made NaN, -1 for none
        float offset, background, noise;
    } cases[] = {
        {-1, 0, 40 + 100 * 40, ((35 + 100 * 46) - (46 + 100 * 34)) / 2.0f + 1},
        {-1, -4500, 40 + 100 * 40 - 4500, ((35 + 100 * 46) - (46 + 100 * 34)) / 2.0f + 1},
        {55, 0, 40 + 100 * 40, ((35 + 100 * 46) - (46 + 100 * 34)) / 2.0f + 1},
        {25, 0, 40 + 100 * 43, ((35 + 100 * 49) - (46 + 100 * 37)) / 2.0f + 1},
    };
    for (const Case& c : cases) {
        TQImage image;
        image.Allocate(80, 80, false);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                image.SetPixel(x, y, y == c.blankRow ? std::nanf("") : x + 100.0f * y + c.offset);
        float background = 0, noise = 0;
        LocalStarBackground(image, 40, 40, background, noise);
        EXPECT_EQ(background, c.background) << c.blankRow << " " << c.offset;
        EXPECT_EQ(noise, c.noise) << c.blankRow << " " << c.offset;
    }
}
