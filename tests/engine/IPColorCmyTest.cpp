/*
 * Checks the making of colour images from a raw plane of a CMY sensor, the levelling of
 * backgrounds, the transfer of luminance from the raw plane, and white balance. Flat planes are
 * used where the expected numbers can be worked out by hand, and noise where two whole images are
 * compared. The white balance functions share one data object that carries bias and multipliers
 * from call to call, so tests preset it with values that a method must either replace or keep.
 */
#include "engine/IPColor.h"

#include "ColourTestSupport.h"

namespace {

// The levels are passed in the order the planes are stored: green, red, blue. SetPixelRGB and
// GetPixelRGB take red first.
void FillColour(TQImage& image, int width, int height, float green, float red, float blue) {
    image.Allocate(width, height, true);
    image.Plane1().Fill(green);
    image.RedPlane().Fill(red);
    image.BluePlane().Fill(blue);
}

} // namespace

TEST(ColourCmy, CellCases) {
    struct TCase {
        int Case;
        float P0, P1, P2, Red, Green, Blue;
    };
    const TCase cases[] = {
        {3, 30, 50, 40, 10, 20, 54},       // yellow, cyan, magenta
        {0, 10, 20, 15, 15, 20, 0},        // blue below 0 becomes 0
        {1, 40000, 40000, 10, 0, 40000, 65535}, // red below 0, blue limited
        {6, 10, 10, 100, 50, 0, 90},       // green below 0 becomes 0 in the mixed cases
        {7, 50, 60, 20, 30, 20, 72},
    };
    for (const TCase& c : cases) {
        float r, g, b;
        // The three colours come back through the last arguments, already limited to 0..65535.
        CmyCellColour(c.Case, c.P0, c.P1, c.P2, r, g, b);
        EXPECT_FLOAT_EQ(r, c.Red) << c.Case;
        EXPECT_FLOAT_EQ(g, c.Green) << c.Case;
        EXPECT_FLOAT_EQ(b, c.Blue) << c.Case;
    }
}

// A negative strength must act like 0. The run with 0.2 must differ, or the equality would also
// hold for a setting that is ignored.
TEST(ColourCmy, AntiAliasZeroAddsNothing) {
    TBWImage raw;
    FillNoise(raw, 40, 32, 1000, 3000, 7);
    for (bool filtered : {false, true}) {
        auto run = [&](float antiAlias, TQImage& image) {
            image.Allocate(40, 32, true);
            if (filtered) CmySynthesis2x2(image, raw, 0, antiAlias, 1, false, false, true, true);
            else CmySynthesis1x1(image, raw, 1, antiAlias, 0, false, false, false);
        };
        TQImage none, negative, some;
        run(0, none);
        run(-0.5f, negative);
        run(0.2f, some);
        for (int p = 1; p <= 3; ++p) {
            EXPECT_EQ(PlaneMismatches(*none.Plane(p), *negative.Plane(p)), 0) << filtered;
            EXPECT_GT(PlaneMismatches(*none.Plane(p), *some.Plane(p)), 0) << filtered;
        }
    }
}

// With -1 the planes end at 120, the highest of the three levels; with 0 and 2 they end at 100 and
// 90, the levels of green and blue. The image is filled again each time because the call before
// has made the planes equal.
TEST(ColourCmy, EqualizeBackgrounds) {
    TQImage image;
    FillColour(image, 20, 20, 100, 120, 90);
    EqualizeBackgrounds(image, -1);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(image.Plane(p)->GetPixel(3, 4), 120) << p;
    FillColour(image, 20, 20, 100, 120, 90);
    EqualizeBackgrounds(image, 2);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(image.Plane(p)->GetPixel(3, 4), 90) << p;
    FillColour(image, 20, 20, 100, 120, 90);
    EqualizeBackgrounds(image, 0);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(image.Plane(p)->GetPixel(3, 4), 100) << p;
}

TEST(ColourCmy, LuminanceFromRawKeepsRatiosAndMirrorsEdges) {
    TBWImage raw;
    // Columns hold 100 to 600 and both rows are alike, so p depends on x alone: at x = 0 it is
    // (100 + 200) / 2 = 150.
    FillPlane(raw, 6, 2, [](int x, int) { return 100 * (x + 1); });
    TQImage image;
    FillColour(image, 6, 2, 10, 20, 40);
    image.SetPixelRGB(1, 1, 0.5f, 0.5f, 0.5f);
    LuminanceFromRaw(image, raw, false);
    float r, g, b;
    image.GetPixelRGB(0, 0, r, g, b);
    // p = 150 against L = 0.3 * 20 + 0.59 * 10 + 0.11 * 40 = 16.3.
    EXPECT_FLOAT_EQ(r, 20 * 150 / 16.3f);
    EXPECT_FLOAT_EQ(g / r, 0.5f);
    EXPECT_FLOAT_EQ(b / r, 2);
    image.GetPixelRGB(1, 1, r, g, b);
    // Here p = (200 + 300) / 2 = 250, and equal channels stay equal, so each becomes 250.
    EXPECT_EQ(r, 250);
    EXPECT_EQ(b, 250);
    // At the right edge x + 1 mirrors back to x - 1: p = (600 + 500) / 2.
    image.GetPixelRGB(5, 0, r, g, b);
    // The channels keep their ratios, so their weighted sum must come out as p itself.
    EXPECT_NEAR(0.3f * r + 0.59f * g + 0.11f * b, 550, 1e-3);
    // Sharpened at the left edge: x - 1 mirrors to 1, p = (5 * 150 - (200 + 300) / 2) / 4.
    FillColour(image, 6, 2, 10, 20, 40);
    LuminanceFromRaw(image, raw, true);
    image.GetPixelRGB(0, 0, r, g, b);
    EXPECT_NEAR(0.3f * r + 0.59f * g + 0.11f * b, 125, 1e-3);
}

// Each run allocates its own image and only reads the shared raw plane, so no run depends on the
// one before.
TEST(ColourCmy, SameOnEveryPath) {
    TBWImage raw;
    FillNoise(raw, 320, 260, 500, 4000, 12);
    ExpectSameOnEveryPath([&](TQImage& image) {
        image.Allocate(320, 260, true);
        CmySynthesis1x1(image, raw, 0, 0.3f, 1, true, true, true);
    });
    ExpectSameOnEveryPath([&](TQImage& image) {
        image.Allocate(320, 260, true);
        CmySynthesis2x2(image, raw, 1, 0.3f, 0, false, true, true, true);
    });
}

TEST(ColourWhiteBalance, NeutralMethodsCopyTheSource) {
    TBWImage noise;
    TQImage source;
    source.Allocate(50, 40, true);
    for (int p = 1; p <= 3; ++p) {
        // Each plane gets its own noise, so exchanged planes would count as mismatches.
        FillNoise(noise, 50, 40, 100, 5000, 20 + p);
        noise.CopyDataTo(*source.Plane(p));
    }
    TQImage target;
    target.Allocate(50, 40, true);
    TWhiteBalanceData data;
    // Multipliers and biases start away from neutral. The call must overwrite them with 1 and 0,
    // or the copy would not equal the source.
    SetWhiteBalanceMul(data, 2, 3, 4);
    SetWhiteBalanceBias(data, 10, 20, 30);
    WhiteBalanceImage(target, source, 4, 3, data);
    EXPECT_EQ(data.MeanBias, 0);
    EXPECT_EQ(data.MulR, 1);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PlaneMismatches(*target.Plane(p), *source.Plane(p)), 0) << p;
}

TEST(ColourWhiteBalance, Multipliers) {
    TQImage image;
    FillColour(image, 30, 30, 400, 400, 400);
    image.SetPixelRGB(3, 3, 900, 900, 900);
    TWhiteBalanceData data;
    for (int method : {0, 1, 2, 3}) {
        // Presetting 5 shows that each method writes its result; on a grey image that is 1, even
        // with one brighter pixel.
        SetWhiteBalanceMul(data, 5, 5, 5);
        ComputeWhiteBalanceMul(image, method, data);
        EXPECT_EQ(data.MulR, 1) << method;
        EXPECT_EQ(data.MulG, 1) << method;
        EXPECT_EQ(data.MulB, 1) << method;
    }
    // Red at 0 counts as 0.001 above the bias: a large multiplier, not an infinite one.
    FillColour(image, 30, 30, 400, 0, 200);
    ResetWhiteBalance(data);
    // Green is the reference: red gives 400 / 0.001 = 400000 and blue 400 / 200 = 2.
    ComputeWhiteBalanceMul(image, 0, data);
    EXPECT_FLOAT_EQ(data.MulR, 400000);
    EXPECT_FLOAT_EQ(data.MulB, 2);
    // User-defined multipliers stay; method 4 is neutral.
    SetWhiteBalanceMul(data, 1.5f, 1, 0.5f);
    ComputeWhiteBalanceMul(image, 5, data);
    EXPECT_EQ(data.MulR, 1.5f);
    ComputeWhiteBalanceMul(image, 4, data);
    EXPECT_EQ(data.MulB, 1);
}

TEST(ColourWhiteBalance, BiasMethods) {
    TQImage image;
    FillColour(image, 30, 30, 100, 130, 70.4f);
    struct TCase {
        int Method;
        float Red, Green, Blue;
    };
    // Method 0 takes each channel's own background, 1 and 2 use one value for all three, and 3
    // gives 0. Blue's 70.4 is rounded to 70 here.
    const TCase cases[] = {{0, 130, 100, 70}, {1, 100, 100, 100}, {2, 70, 70, 70}, {3, 0, 0, 0}};
    TWhiteBalanceData data;
    for (const TCase& c : cases) {
        ComputeWhiteBalanceBias(image, c.Method, data);
        EXPECT_EQ(data.BiasR, c.Red) << c.Method;
        EXPECT_EQ(data.BiasG, c.Green) << c.Method;
        EXPECT_EQ(data.BiasB, c.Blue) << c.Method;
        EXPECT_FLOAT_EQ(data.MeanBias, (c.Red + c.Green + c.Blue) / 3) << c.Method;
    }
    // An image marked as real float keeps the fraction of its background.
    image.RealFloat = true;
    ComputeWhiteBalanceBias(image, 0, data);
    EXPECT_FLOAT_EQ(data.BiasB, 70.4f);
    SetWhiteBalanceBias(data, 3, 6, 9);
    // The mean is cleared to show that method 4 keeps the user's biases but computes their mean
    // again: (3 + 6 + 9) / 3 = 6.
    data.MeanBias = 0;
    ComputeWhiteBalanceBias(image, 4, data);
    EXPECT_EQ(data.BiasG, 6);
    EXPECT_EQ(data.MeanBias, 6);
    // A method number outside the known ones also leaves the biases as they are.
    ComputeWhiteBalanceBias(image, 9, data);
    EXPECT_EQ(data.BiasR, 3);
}
