/*
 * Pins the geometric resampling routines on planes small enough to predict pixel by pixel: shifts,
 * rotations, quarter turns, polar maps and three-point registration. A test sizes the target
 * itself, fills the source with noise or a formula, runs a routine and compares the target with
 * the source read at the mapped position. Exact copies, such as a zero-degree turn, are compared
 * without tolerance, while computed positions get a small one. The last tests set two ways to the
 * same values against each other: one thread and eight, inline and member bilinear reads, and the
 * loops with and without SSE.
 */
#include "engine/IPTransform.h"

#include "engine/IPBilinear.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

using namespace transform_test;

TEST(RotoTranScale, UnitScaleWithAnOffsetIsAShift) {
    TQImage source, target;
    source.Allocate(12, 7, false);
    target.Allocate(12, 7, false);
    FillRandom(source.Plane1(), 1);
    // The last two arguments are the scaled sine and cosine of the turn, so 0 and 1 mean no turn
    // at scale 1. The 3 is added to a target column to find its source column.
    RotoTranScale(target, source, false, 3, 0, 0, 1);
    // Columns 9 to 11 look for source columns 12 to 14, past the width of 12, so the target must
    // hold there what GetPixel returns outside the plane.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(target.Plane1().GetPixel(x, y), source.Plane1().GetPixel(x + 3, y));
}

TEST(RotoTranScale, ColourPlanesEachFollowTheirOwnSource) {
    TQImage source, target;
    source.Allocate(9, 8, true);
    target.Allocate(9, 8, true);
    // The planes must differ from one another, or reading the wrong channel would go unnoticed.
    for (int p = 1; p <= 3; ++p) FillRandom(*source.Plane(p), p);
    RotoTranScale(target, source, false, 0, 2, 0, 1);
    for (int p = 1; p <= 3; ++p)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(target.Plane(p)->GetPixel(x, 1), source.Plane(p)->GetPixel(x, 3));
}

TEST(RotateImage, ZeroDegreesReproducesTheSource) {
    TQImage source, target;
    source.Allocate(15, 11, false);
    target.Allocate(15, 11, false);
    FillRandom(source.Plane1(), 2);
    RotateImage(target, source, false, 0);
    ExpectSamePlane(target.Plane1(), source.Plane1(), 0);
}

// With odd sides the centre ((15 - 1) / 2, (11 - 1) / 2) = (7, 5) is itself a pixel and maps onto
// itself. The sine of a half turn is not exactly zero in floating point, so mapped positions may
// miss whole pixels by a hair, hence the tolerance; border pixels must survive that too, as the
// loop includes them.
TEST(RotateImage, HalfTurnOfAnOddSizeKeepsTheCentreAndMirrorsTheRest) {
    TQImage source, target;
    source.Allocate(15, 11, false);
    target.Allocate(15, 11, false);
    FillRandom(source.Plane1(), 3);
    RotateImage(target, source, false, 180);
    EXPECT_NEAR(target.Plane1().GetPixel(7, 5), source.Plane1().GetPixel(7, 5), 1e-3);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 15; ++x) ASSERT_NEAR(target.Plane1().GetPixel(x, y), source.Plane1().GetPixel(14 - x, 10 - y), 1e-3);
}

TEST(RotateImage, TheSelectionTurnsWithThePixels) {
    TQImage source, target;
    source.Allocate(21, 21, false);
    target.Allocate(21, 21, false);
    source.GetMask().SetSize(21, 21);
    source.GetMask().Allocate();
    // The rectangle is centred on (16, 10), six pixels right of the image centre, so a quarter
    // turn moves it clear of its old place.
    source.GetMask().FillShape(14, 8, 18, 12, 65535, false);
    source.GetMask().UpdateBounds();
    RotateImage(target, source, false, 90);
    // The test never allocates the target's mask, so RotateImage has to create it; the assertion
    // stops the test before the mask is read.
    ASSERT_TRUE(target.GetMask().IsAllocated());
    // A quarter turn counter-clockwise about (10, 10) carries (16, 10) to (10, 16).
    EXPECT_EQ(target.GetMask().GetValue(10, 16), 65535);
    // Turned back, (16, 10) comes from (10, 4) in the source, which lies outside the rectangle.
    EXPECT_EQ(target.GetMask().GetValue(16, 10), 0);
    EXPECT_FALSE(target.GetMask().Bounds().Empty());
}

TEST(RotatedImageSize, QuarterTurnSwapsAndEighthTurnGivesTheDiagonalBox) {
    struct Case {
        double Angle;
        int W, H;
    };
    // At 45 degrees both sides are (100 + 50) * 0.7071 = 106.07, expected as 106. The -90 case
    // makes sure that a negative sine does not shrink a side or turn it negative.
    for (const Case& c : {Case{0, 100, 50}, Case{90, 50, 100}, Case{45, 106, 106}, Case{180, 100, 50}, Case{-90, 50, 100}}) {
        int32_t w = 0, h = 0;
        RotatedImageSize(w, h, 100, 50, c.Angle);
        EXPECT_EQ(w, c.W) << c.Angle;
        EXPECT_EQ(h, c.H) << c.Angle;
    }
}

TEST(Rotate90, BothWaysRestoreImageAndMask) {
    TQImage source, turned, back;
    source.Allocate(7, 4, true);
    for (int p = 1; p <= 3; ++p) FillRandom(*source.Plane(p), 10 + p);
    source.GetMask().SetSize(7, 4);
    source.GetMask().Allocate();
    // A partial value off the diagonal shows that mask values are carried over as they are, not
    // raised to full selection, and that the two axes are not mixed up.
    source.GetMask().SetValue(1, 3, 40000);
    source.GetMask().SetValue(6, 0, 65535);
    source.GetMask().UpdateBounds();
    turned.Allocate(4, 7, true);
    back.Allocate(7, 4, true);
    // Both passes reuse the same two images, so the second one also shows that old pixels and mask
    // values are overwritten.
    for (bool ccw : {false, true}) {
        Rotate90(turned, source, ccw, false);
        Rotate90(back, turned, !ccw, false);
        for (int p = 1; p <= 3; ++p) ExpectSamePlane(*back.Plane(p), *source.Plane(p), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(back.GetMask().GetValue(x, y), source.GetMask().GetValue(x, y));
    }
    // Clockwise, seen with row 0 at the bottom: the bottom-left corner goes to the top-left.
    Rotate90(turned, source, false, false);
    // Both corners fit target(x, y) = source(6 - y, x): (0, 6) reads (0, 0) and (3, 6) reads (0,
    // 3). The round trip above would also pass with the two directions exchanged; these lines fix
    // which is which.
    EXPECT_EQ(turned.Plane1().GetPixel(0, 6), source.Plane1().GetPixel(0, 0));
    EXPECT_EQ(turned.Plane1().GetPixel(3, 6), source.Plane1().GetPixel(0, 3));
}

TEST(Rotate90, AMonochromeTargetOfAColourSourceGetsTheLuminance) {
    TQImage source, target;
    source.Allocate(3, 2, true);
    source.SetPixelRGB(2, 1, 100, 200, 50);
    target.Allocate(2, 3, false);
    Rotate90(target, source, true, false);
    // Counter-clockwise, source (x, y) lands on (1 - y, x), so (2, 1) goes to (0, 2). The weighted
    // sum is 118 + 30 + 5.5 = 153.5.
    EXPECT_NEAR(target.Plane1().GetPixel(0, 2), 0.59 * 200 + 0.30 * 100 + 0.11 * 50, 1e-3);
}

TEST(Rotate90, AWrongTargetSizeIsLeftAlone) {
    TQImage source, target;
    source.Allocate(5, 3, false);
    source.Fill(7);
    // A quarter turn of 5 x 3 needs a 3 x 5 target; this one has the source's own shape and must
    // keep its 1 instead of receiving the 7.
    target.Allocate(5, 3, false);
    target.Fill(1);
    Rotate90(target, source, false, false);
    EXPECT_EQ(target.Plane1().GetPixel(2, 1), 1);
}

TEST(ShiftFast, IntegralAndFractionalShifts) {
    TQImage image;
    image.Allocate(10, 6, false);
    FillPlane(image.Plane1(), [](int x, int y) { return static_cast<float>(x + 10 * y); });
    // In integral mode 2.4 becomes 2, and the content moves by (+2, -1): pixel (5, 2) receives the
    // old (3, 3), which held 3 + 30.
    ShiftFast(image, true, false, 2.4f, -1.0f);
    EXPECT_EQ(image.Plane1().GetPixel(5, 2), 3 + 30);
    // The shift works in place, so the plane needs fresh values before the fractional case.
    FillPlane(image.Plane1(), [](int x, int) { return static_cast<float>(4 * x); });
    // Half a pixel to the right makes column 5 read position 4.5, the mean of 16 and 20.
    ShiftFast(image, false, false, 0.5f, 0);
    EXPECT_NEAR(image.Plane1().GetPixel(5, 2), 4 * 4.5, 1e-4);
}

TEST(PolarMaps, ARadialImageGivesConstantRows) {
    TBWImage source, polar;
    source.SetSize(61, 61);
    FillPlane(source, [](int x, int y) { return static_cast<float>(std::hypot(x - 30, y - 30) * 3); });
    polar.SetSize(72, 25);
    RectToPolBW(polar, source, 30, 30);
    // Bilinear reading of a cone is least accurate near its tip: 0.707 pixels right of and above
    // the centre it gives 3.36 instead of 3. The tolerance of 0.45 leaves room for that.
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 72; ++c) ASSERT_NEAR(polar.GetPixel(c, r), polar.GetPixel(0, r), 0.45) << c << "," << r;
    // Constant rows alone would also pass with a wrong radius scale; row 20 must mean radius 20,
    // which is 3 * 20 = 60.
    EXPECT_NEAR(polar.GetPixel(9, 20), 60, 0.45);
}

TEST(PolarMaps, PolarToRectangularReadsAngleAndRadius) {
    // A source whose value is its column (the angle) plus 1000 times its row (the radius).
    TBWImage polar, rect;
    // With 361 columns, 90 and 180 degrees fall on columns 90 and 180, so the values expected
    // below need no interpolation in angle.
    polar.SetSize(361, 40);
    FillPlane(polar, [](int c, int r) { return static_cast<float>(c + 1000 * r); });
    rect.SetSize(40, 40);
    PolToRectBW(rect, polar);
    // (30, 20) is 10 pixels right of the centre (20, 20): angle 0, radius 10; (20, 30) is at 90 degrees.
    EXPECT_NEAR(rect.GetPixel(30, 20), 10000, 1e-2);
    EXPECT_NEAR(rect.GetPixel(20, 30), 90 + 10000, 1e-2);
    EXPECT_NEAR(rect.GetPixel(10, 20), 180 + 10000, 1e-2);
}

TEST(Coregister, IdentityPointsReproduceTheSource) {
    TQImage source, target;
    source.Allocate(20, 15, true);
    target.Allocate(20, 15, true);
    for (int p = 1; p <= 3; ++p) FillRandom(*source.Plane(p), 20 + p);
    // The arguments are three target x, three target y, three source x and three source y, not
    // point pairs. Equal groups therefore define the identity.
    ASSERT_TRUE(Coregister(target, source, 2, 17, 5, 3, 4, 12, 2, 17, 5, 3, 4, 12));
    for (int p = 1; p <= 3; ++p) ExpectSamePlane(*target.Plane(p), *source.Plane(p), 1e-3);
}

TEST(Coregister, CollinearPointsAreRefusedButEqualYsAreNot) {
    TQImage source, target;
    source.Allocate(20, 15, false);
    target.Allocate(20, 15, false);
    FillRandom(source.Plane1(), 4);
    target.Fill(-1);
    // (1, 2), (5, 4) and (9, 6) lie on one line: the determinant is 4 * 4 - 8 * 2 = 0. The next
    // call has three coincident points, which are just as degenerate.
    EXPECT_FALSE(Coregister(target, source, 1, 5, 9, 2, 4, 6, 1, 5, 9, 2, 4, 6));
    EXPECT_FALSE(Coregister(target, source, 3, 3, 3, 1, 1, 1, 3, 3, 3, 1, 1, 1));
    // A refused call must leave the target as it was.
    EXPECT_EQ(target.Plane1().GetPixel(4, 4), -1);
    // The second and third points share y: a shift by (2, 1) all the same.
    ASSERT_TRUE(Coregister(target, source, 1, 10, 4, 1, 8, 8, 3, 12, 6, 2, 9, 9));
    // The limits keep the source reads at column 18 and row 13 or below, inside the 20 x 15 plane.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x) ASSERT_NEAR(target.Plane1().GetPixel(x, y), source.Plane1().GetPixel(x + 2, y + 1), 1e-3);
}

TEST(Coregister, SolvesAGeneralAffineMap) {
    // These points span a determinant of 10 * 7 - 3 * 2 = 64, far from collinear, so the tight
    // tolerances below are reachable.
    const double rx[3] = {0, 10, 3}, ry[3] = {0, 2, 7};
    // s = (1.1 x - 0.2 y + 4, 0.3 x + 0.9 y - 2)
    double sx[3], sy[3];
    // The second point, (10, 2), maps to (11 - 0.4 + 4, 3 + 1.8 - 2) = (14.6, 2.8).
    for (int i = 0; i < 3; ++i) {
        sx[i] = 1.1 * rx[i] - 0.2 * ry[i] + 4;
        sy[i] = 0.3 * rx[i] + 0.9 * ry[i] - 2;
    }
    double m00, m01, t0, m10, m11, t1;
    ASSERT_TRUE(SolveThreePointAffine(rx, ry, sx, sy, m00, m01, t0, m10, m11, t1));
    EXPECT_NEAR(m00, 1.1, 1e-12);
    EXPECT_NEAR(m01, -0.2, 1e-12);
    EXPECT_NEAR(t0, 4, 1e-12);
    EXPECT_NEAR(m10, 0.3, 1e-12);
    EXPECT_NEAR(m11, 0.9, 1e-12);
    EXPECT_NEAR(t1, -2, 1e-12);
}

TEST(Transforms, OneAndEightThreadsGiveTheSameValues) {
    TBWImage source;
    source.SetSize(97, 83);
    FillRandom(source, 9);
    auto run = [&](int threads, TBWImage& rotated, TBWImage& polar, TBWImage& rect, TBWImage& coregistered) {
        ThreadCountGuard guard(threads);
        rotated.SetSize(97, 83);
        RotateByPixBW(rotated, source, 40.3, 37.9, 23.5);
        polar.SetSize(90, 45);
        RectToPolBW(polar, source, 48, 41);
        rect.SetSize(90, 90);
        // The input is the polar plane of the same run, so a thread-dependent difference there
        // would carry on into this result.
        PolToRectBW(rect, polar);
        coregistered.SetSize(97, 83);
        CoregisterBW(coregistered, source, 0.98f, 0.1f, 2.5f, -0.1f, 0.97f, 1.5f);
    };
    TBWImage r1, p1, q1, c1, r8, p8, q8, c8;
    run(1, r1, p1, q1, c1);
    run(8, r8, p8, q8, c8);
    // Zero tolerance: a pixel's value may depend on its position alone, not on how the work was
    // divided.
    ExpectSamePlane(r1, r8, 0);
    ExpectSamePlane(p1, p8, 0);
    ExpectSamePlane(q1, q8, 0);
    ExpectSamePlane(c1, c8, 0);
}

// The inline read serves the resampling loops in place of GetBilinear and must equal it exactly.
TEST(BilinearAt, EqualsGetBilinearEverywhere) {
    TBWImage plane;
    plane.SetSize(9, 7);
    FillRandom(plane, 12);
    plane.SetOutsideValue(-3);
    std::mt19937 random(13);
    // The range reaches beyond the 9 x 7 plane on all four sides, so the outside value and the
    // border blending are exercised as well.
    std::uniform_real_distribution<double> position(-2, 11);
    for (int k = 0; k < 20000; ++k) {
        // Every fourth position on a half or whole pixel, where the rounding of the neighbour ties.
        double x = position(random), y = position(random);
        if (k % 4 == 1) x = std::round(2 * x) / 2;
        if (k % 4 == 2) y = std::round(y);
        ASSERT_EQ(BilinearAt(plane, x, y), plane.GetBilinear(x, y)) << x << "," << y;
    }
    // Positions this large do not fit an integer, so a range check has to come before the
    // conversion. Since NaN is unequal to itself, the comparison also demands that a NaN position
    // gives an ordinary number.
    for (double v : {1e300, -1e300, std::nan("")}) EXPECT_EQ(BilinearAt(plane, v, 3), plane.GetBilinear(v, 3));
}

// The resampling loops read four pixels at a time where SSE is allowed; with it or without, each
// pixel must be GetBilinear's at its mapped position, whether inside, at the border, beyond it or
// on the half pixels where the neighbour's rounding ties.
TEST(CoregisterBW, EveryPixelIsTheBilinearReadAtItsPosition) {
    struct Case {
        const char* Name;
        float M00, M01, T0, M10, M11, T1;
    };
    const Case cases[] = {
        {"turn with the corners outside", 0.956f, 0.292f, -10.3f, -0.292f, 0.956f, 20.7f},
        {"half-pixel shift", 1, 0, 0.5f, 0, 1, -0.5f},
        {"half scale on ties", 0.5f, 0, 3.25f, 0, 0.5f, 2},
        {"steep shear", 0.2f, -1.7f, 60, 1.3f, 0.1f, -3},
    };
    TBWImage source;
    source.SetSize(61, 47);
    std::mt19937 random(21);
    std::uniform_real_distribution<float> value(-50, 3000);
    FillPlane(source, [&](int, int) { return value(random); });
    source.SetOutsideValue(-7);
    for (const Case& c : cases)
        for (const bool sse : {false, true}) {
            SetPermitSSE(sse);
            TBWImage target;
            // The target is larger than the source, so some positions fall outside it. Its width
            // of 67 is 16 groups of four and 3 left over, which exercises the end of a row too.
            target.SetSize(67, 53);
            CoregisterBW(target, source, c.M00, c.M01, c.T0, c.M10, c.M11, c.T1);
            // The switch outlives the call, and a failing ASSERT leaves the test at once, so it is
            // set back before the comparison.
            SetPermitSSE(true);
            for (int y = 0; y < target.Height(); ++y)
                for (int x = 0; x < target.Width(); ++x) {
                    // Floating-point addition depends on grouping, and the comparison is exact.
                    // The row part is therefore summed first, in double, and the column part added
                    // to it.
                    const double sx = double{c.M00} * x + (double{c.M01} * y + c.T0);
                    const double sy = double{c.M10} * x + (double{c.M11} * y + c.T1);
                    ASSERT_EQ(*target.PixelAddr(x, y), source.GetBilinear(sx, sy))
                        << c.Name << (sse ? " with SSE" : "") << " at " << x << "," << y;
                }
        }
}
