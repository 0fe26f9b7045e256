/*
 * Checks resizing and binning, first on single planes and then on whole images with their
 * selection, header and astrometric solution. Sources are formulas whose interpolated values can
 * be worked out, constants that the weights must preserve, or noise compared with directly
 * computed sums and means. The two operations place pixels differently: resizing multiplies a
 * target position by the size ratio, whereas binning puts it at the centre of its source block.
 * Refusals are covered too, through a progress handler that stops the work and through unknown
 * binning modes.
 */
#include "engine/IPTransform.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/LibUiHooks.h"
#include "TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>

using namespace transform_test;

namespace {
void GiveSolution(TQImage& image) {
    image.AstroValid = true;
    // The two scales differ and the cross terms are not zero, so exchanged axes or a wrongly
    // scaled coefficient would change the sky position.
    const double solution[8] = {1.0, 0.5, 1e-5, 2e-7, -3e-3, -1e-7, 1.1e-5, -2e-3};
    std::copy(std::begin(solution), std::end(solution), image.Solution);
}

// Each position goes through its own image's solution, so agreement means that the solution moved
// along with the pixels.
void ExpectSameSky(const TQImage& a, double ax, double ay, const TQImage& b, double bx, double by) {
    double ra1 = 0, dec1 = 0, ra2 = 0, dec2 = 0;
    a.PixelToSky(ax, ay, ra1, dec1);
    b.PixelToSky(bx, by, ra2, dec2);
    EXPECT_NEAR(ra1, ra2, 1e-12);
    EXPECT_NEAR(dec1, dec2, 1e-12);
}
} // namespace

// A linear ramp is reproduced exactly by bilinear and by cubic-spline interpolation.
TEST(Resize, EnlargingALinearRampGivesTheRampAtTheSourcePositions) {
    TBWImage source;
    source.SetSize(20, 10);
    FillPlane(source, [](int x, int y) { return 3.0f * x + 5.0f * y; });
    for (int type : {rtBilinear, rtBicubic}) {
        TBWImage target;
        target.SetSize(40, 20);
        ASSERT_TRUE(CopyResizeBW(target, source, type));
        // Target pixel x reads source position x / 2, so (3, 2) expects 3 * 1.5 + 5 * 1 = 9.5. The
        // limits keep the positions within 1 to 17.5 and 1 to 7.5, where the four spline points
        // per axis still lie inside the 20 x 10 source.
        for (int y = 2; y < 16; ++y)
            for (int x = 2; x < 36; ++x)
                ASSERT_NEAR(target.GetPixel(x, y), 3.0 * 0.5 * x + 5.0 * 0.5 * y, 1e-3) << type << " " << x << "," << y;
    }
}

TEST(Resize, NearestTakesThePixelAtTheTruncatedPosition) {
    TBWImage source;
    source.SetSize(7, 5);
    FillRandom(source, 3);
    TBWImage target;
    target.SetSize(10, 12);
    ASSERT_TRUE(CopyResizeBW(target, source, rtNearest));
    // The integer division is the truncation: column 3 gives 21 / 10 = 2, and the last pixel (9,
    // 11) gives (6, 4), still inside the 7 x 5 source.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(target.GetPixel(x, y), source.GetPixel(x * 7 / 10, y * 5 / 12));
}

TEST(Resize, GaussOfAConstantPlaneIsThatConstant) {
    TBWImage source;
    source.SetSize(9, 9);
    FillPlane(source, [](int, int) { return 42.0f; });
    TBWImage target;
    target.SetSize(13, 11);
    ASSERT_TRUE(CopyResizeBW(target, source, rtGauss));
    // The border pixels are included, so the weights must also add up to one where the kernel
    // reaches over the edge.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_NEAR(target.GetPixel(x, y), 42.0, 1e-4);
}

// Shrinking 1000 to 100 samples 5 x 5 points two pixels apart: on columns lit every fourth
// pixel, 3 of the 5 sample columns around an even target column are lit.
TEST(Resize, StrongShrinkingAveragesAFiveByFiveGridTwoPixelsApart) {
    TBWImage source;
    source.SetSize(1000, 1000);
    FillPlane(source, [](int x, int) { return x % 4 == 0 ? 1.0f : 0.0f; });
    TBWImage target;
    target.SetSize(100, 100);
    ASSERT_TRUE(CopyResizeBW(target, source, rtBilinear));
    // Column 2 is centred on source column 20 and samples 16, 18, 20, 22 and 24, of which 16, 20
    // and 24 are lit. Odd columns are skipped because they would see only two lit ones: column 3
    // samples 26 to 34.
    for (int x = 2; x < 98; x += 2) EXPECT_NEAR(target.GetPixel(x, 50), 0.6, 1e-5) << x;
}

// Halving with bicubic: five bilinear samples at +-e on both axes with e = 0.333 / 0.667. On
// f = x * x each diagonal pair adds 2 e to 2 f, so the mean is f + 0.8 e.
TEST(Resize, ShrinkingByTwoUsesTheFiveSampleMean) {
    TBWImage source;
    source.SetSize(400, 400);
    FillPlane(source, [](int x, int) { return static_cast<float>(x) * x; });
    TBWImage target;
    target.SetSize(200, 200);
    ASSERT_TRUE(CopyResizeBW(target, source, rtBicubic));
    // e is about 0.499, so column 1 expects 4 + 0.399. Plain bilinear reading would give exactly 4
    // and fail.
    const double e = (0.666 - 0.333) / (1 - 0.333);
    for (int x = 1; x < 25; ++x) EXPECT_NEAR(target.GetPixel(x, 100), 4.0 * x * x + 0.8 * e, 2e-3) << x;
}

// Shrinking by 1.5 stays bilinear: even target columns fall on source columns.
TEST(Resize, ShrinkingByOneAndAHalfStaysBilinear) {
    TBWImage source;
    source.SetSize(300, 300);
    FillPlane(source, [](int x, int) { return static_cast<float>(x) * x; });
    TBWImage target;
    target.SetSize(200, 200);
    ASSERT_TRUE(CopyResizeBW(target, source, rtBilinear));
    // Column 2 falls on source column 3, giving 9 = 2.25 * 4. Averaging several samples, as the
    // stronger reductions do, would add to this.
    for (int x = 0; x < 60; x += 2) EXPECT_FLOAT_EQ(target.GetPixel(x, 7), 2.25f * x * x);
}

TEST(Resize, StopsWhenTheProgressSaysSo) {
    // The handler asks to stop by returning false. It is a named object, so it stays in force for
    // both the plane and the image call.
    const TScopedProgressHandler stop([](int, int, int, int) { return false; });
    TBWImage source;
    source.SetSize(30, 30);
    TBWImage target;
    target.SetSize(60, 60);
    EXPECT_FALSE(CopyResizeBW(target, source, rtBilinear));
    TQImage image, result;
    image.Allocate(30, 30, true);
    result.Allocate(45, 45, true);
    EXPECT_FALSE(ResizeImage(result, image, rtBilinear));
}

TEST(ResizeImage, BilinearHalvingIsTheExactMeanOfEachTwoByTwoBlock) {
    TQImage source, target;
    // 21 columns halve to 10 by integer division, so the last source column belongs to no block
    // and must not affect the result.
    source.Allocate(21, 16, true);
    for (int p = 1; p <= 3; ++p) FillRandom(*source.Plane(p), 10 + p);
    target.Allocate(10, 8, true);
    ASSERT_TRUE(ResizeImage(target, source, rtBilinear));
    for (int p = 1; p <= 3; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const TBWImage& s = *source.Plane(p);
                const double mean = (s.GetPixel(2 * x, 2 * y) + s.GetPixel(2 * x + 1, 2 * y) +
                                     s.GetPixel(2 * x, 2 * y + 1) + s.GetPixel(2 * x + 1, 2 * y + 1)) / 4;
                ASSERT_NEAR(target.Plane(p)->GetPixel(x, y), mean, 1e-3);
            }

    TQImage resampled;
    resampled.Allocate(10, 8, true);
    ASSERT_TRUE(ResizeImage(resampled, source, rtBicubic));
    int differing = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            differing += std::abs(resampled.Plane1().GetPixel(x, y) - target.Plane1().GetPixel(x, y)) > 0.01;
    // More than half of the 80 pixels must differ, which shows that the block mean is used for the
    // bilinear type and not for bicubic.
    EXPECT_GT(differing, 40);
}

TEST(ResizeImage, SelectionAndSolutionFollowTheNewSize) {
    TQImage source, target;
    source.Allocate(40, 20, false);
    source.WriteGeometry();
    SetFitsString(source.Header(), "OBJECT", "M 42", true);
    GiveSolution(source);
    TQMask& mask = source.GetMask();
    mask.Allocate();
    mask.FillShape(0, 0, 19, 19, 65535, false);
    mask.UpdateBounds();
    target.Allocate(60, 50, false);
    ASSERT_TRUE(ResizeImage(target, source, rtBilinear));
    EXPECT_TRUE(target.AstroValid);
    // The ratios differ per axis: (30, 25) maps to (30 * 40 / 60, 25 * 20 / 50) = (20, 10).
    ExpectSameSky(target, 30, 25, source, 30 * 40.0 / 60, 25 * 20.0 / 50);
    ExpectSameSky(target, 3, 47, source, 3 * 40.0 / 60, 47 * 20.0 / 50);
    ASSERT_TRUE(target.GetMask().IsAllocated());
    // Column 10 reads source column 6.7, inside the selected columns 0 to 19; column 50 reads
    // 33.3, outside them.
    EXPECT_EQ(target.GetMask().GetValue(10, 10), 65535);
    EXPECT_EQ(target.GetMask().GetValue(50, 10), 0);
    EXPECT_GE(FindFitsKey(target.Header(), "OBJECT"), 0);
}

TEST(Binning, TwoByTwoAndThreeByThreeSumTheirBlocks) {
    TBWImage source;
    // Neither side divides evenly: binning by 2 leaves column 12 and row 10 over, binning by 3
    // leaves column 12 and rows 9 and 10. Those pixels enter no sum.
    source.SetSize(13, 11);
    FillRandom(source, 5);
    TBWImage half, third;
    half.SetSize(6, 5);
    third.SetSize(4, 3);
    BinPlane(half, source, 2);
    BinPlane(third, source, 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            float sum = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) sum += source.GetPixel(2 * x + i, 2 * y + j);
            EXPECT_FLOAT_EQ(half.GetPixel(x, y), sum);
        }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            float sum = 0;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) sum += source.GetPixel(3 * x + i, 3 * y + j);
            EXPECT_FLOAT_EQ(third.GetPixel(x, y), sum);
        }
}

// Each target pixel of the 1.5 binning weighs 9 in quarters: 2.25 times a constant.
TEST(Binning, OneAndAHalfOfAConstantIsTwoAndAQuarterTimesIt) {
    TBWImage source;
    source.SetSize(10, 8);
    FillPlane(source, [](int, int) { return 8.0f; });
    TBWImage target;
    // Three source pixels make two target pixels. The fifth row is the lower half of a third block
    // and needs only source rows 6 and 7, so the missing row 8 does not matter.
    target.SetSize(6, 5);
    // Mode 1 stands for 1.5, while 2 and 3 are the block sizes themselves.
    BinPlane(target, source, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_FLOAT_EQ(target.GetPixel(x, y), 18.0f);
}

TEST(Binning, OneAndAHalfWeighsTheBlockTowardsEachCorner) {
    TBWImage source;
    source.SetSize(3, 3);
    FillPlane(source, [](int x, int y) { return static_cast<float>(1 + x + 3 * y); });
    TBWImage target;
    target.SetSize(2, 2);
    BinPlane(target, source, 1);
    // Lower left: 4 at (0,0), 2 at (1,0) and (0,1), 1 at the centre.
    EXPECT_FLOAT_EQ(target.GetPixel(0, 0), 0.25f * (4 * 1 + 2 * 2 + 2 * 4 + 5));
    EXPECT_FLOAT_EQ(target.GetPixel(1, 0), 0.25f * (4 * 3 + 2 * 2 + 2 * 6 + 5));
    EXPECT_FLOAT_EQ(target.GetPixel(0, 1), 0.25f * (4 * 7 + 2 * 8 + 2 * 4 + 5));
    // The four results are 5.25, 8.25, 14.25 and 17.25. They add up to 45, the sum of the source,
    // so the weights share out each pixel without loss.
    EXPECT_FLOAT_EQ(target.GetPixel(1, 1), 0.25f * (4 * 9 + 2 * 8 + 2 * 6 + 5));
}

TEST(Binning, AnUnknownModeIsRefused) {
    TBWImage source, target;
    source.SetSize(4, 4);
    target.SetSize(2, 2);
    try {
        // The plane routine throws on an unknown mode; FAIL is reached only if it returns
        // normally.
        BinPlane(target, source, 4);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Binning mode");
    }
    TQImage image, binned;
    image.Allocate(4, 4, false);
    image.Plane1().Fill(1);
    binned.Allocate(2, 2, false);
    binned.Plane1().Fill(-5);
    // The image routine does not throw for an unknown mode: it returns and leaves the target at
    // -5.
    BinImage(binned, image, 0);
    EXPECT_EQ(binned.Plane1().GetPixel(1, 1), -5);
}

TEST(Binning, BinImageSumsEveryPlaneAndMovesTheSolutionToBlockCentres) {
    TQImage source, target;
    source.Allocate(8, 6, true);
    source.Plane1().Fill(1);
    source.RedPlane().Fill(2);
    source.BluePlane().Fill(3);
    GiveSolution(source);
    target.Allocate(4, 3, true);
    BinImage(target, source, 2);
    // Binning adds four pixels and does not average them, so the planes hold 4, 8 and 12.
    // Different fills also reveal exchanged planes.
    EXPECT_EQ(target.Plane1().GetPixel(2, 1), 4);
    EXPECT_EQ(target.RedPlane().GetPixel(2, 1), 8);
    EXPECT_EQ(target.BluePlane().GetPixel(2, 1), 12);
    // Target pixel x covers source pixels 2x and 2x + 1, whose centre is 2x + 0.5: (1, 2) becomes
    // (2.5, 4.5). Without the half pixel the solution would be off by that much.
    ExpectSameSky(target, 1, 2, source, 2.5, 4.5);
    ExpectSameSky(target, 3, 0, source, 6.5, 0.5);
}
