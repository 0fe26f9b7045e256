/*
 * Checks the functions that shift, rotate, combine and recolour image planes, on inputs small
 * enough to work out the expected pixels by hand. A case fills its sources with flat or
 * coordinate-coded values, runs one function into a target allocated beforehand and reads single
 * pixels back. Null planes and images of another size are tried beside the normal input. The last
 * test instead passes noise images to ExpectSameOnEveryPath, through lambdas that allocate their
 * own output and call the same functions.
 */
#include "engine/IPColor.h"

#include "ColourTestSupport.h"

#include "core/LibBitmap.h"

#include <cmath>
#include <numbers>

TEST(ColourCombine, RotateAndShiftMovesContent) {
    TBWImage source, target;
    FillPlane(source, 12, 9, [](int x, int y) { return x + 100 * y; });
    target.SetSize(12, 9);
    // Each value encodes its own coordinates, so x - 3 + 100 * y proves that (x, y) reads (x - 3,
    // y). Columns 0 to 2 have no source pixel and are not checked.
    RotateAndShiftBW(target, source, 3, 0, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 3; x < 12; ++x) EXPECT_FLOAT_EQ(target.GetPixel(x, y), x - 3 + 100 * y) << x << ", " << y;
    // A quarter turn of a 12 x 12 plane about (6, 6): (x, y) reads (y, 12 - x).
    FillPlane(source, 12, 12, [](int x, int y) { return x + 100 * y; });
    target.SetSize(12, 12);
    const double halfDiagonal = std::sqrt(72.0);
    // The last argument is not in radians: it is multiplied by 0.8 / halfDiagonal, where sqrt(72)
    // is the distance from (6, 6) to a corner, so this value becomes pi / 2. Column 0 would read
    // row 12, one past the last, hence the loop from 1.
    RotateAndShiftBW(target, source, 0, 0, std::numbers::pi / 2 * halfDiagonal / 0.8);
    for (int y = 0; y < 12; ++y)
        for (int x = 1; x < 12; ++x) EXPECT_NEAR(target.GetPixel(x, y), y + 100 * (12 - x), 1e-3) << x << ", " << y;
}

TEST(ColourCombine, Trichromy) {
    TQImage c, m, y, other, target;
    for (TQImage* image : {&c, &m, &y}) image->Allocate(8, 6, false);
    c.Fill(100);
    m.Fill(100);
    y.Fill(100);
    other.Allocate(9, 6, false);
    other.Fill(5);
    target.Allocate(8, 6, true);
    TrichromyCombine(target, &c, &m, &y, 0, 0, 0, 0, 0, 0, true);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(target.Plane(p)->GetPixel(4, 3), 100) << p;

    // Without cmy the planes are copies; another size or none leaves 0; red shifted by 2.
    FillPlane(c.Plane1(), 8, 6, [](int x, int) { return 10 * x; });
    // Red at column 5 reads column 5 - 2 = 3 of c, which holds 30.
    TrichromyCombine(target, &c, &other, nullptr, 2, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(target.RedPlane().GetPixel(5, 2), 30);
    EXPECT_EQ(target.Plane1().GetPixel(5, 2), 0);
    EXPECT_EQ(target.BluePlane().GetPixel(5, 2), 0);
}

TEST(ColourCombine, ClampTrichromyRange) {
    auto image = [](float low, float high) {
        auto result = std::make_unique<TQImage>();
        result->Allocate(4, 4, false);
        result->Fill(low);
        result->SetPixel(1, 1, high);
        return result;
    };
    const auto a = image(10, 40000), b = image(20, 50000), c = image(-5, 60000), d = image(0, 70000);
    TQImage target;
    target.Allocate(4, 4, true);
    target.Fill(200000);
    target.SetPixel(0, 0, -100);
    // The limits come from all three inputs together. The lowest value is -5 in c, so -100 rises
    // to it; the highest is 60000, but the ceiling is 65535 (2^16 - 1), not that maximum.
    ClampTrichromyRange(a.get(), b.get(), c.get(), target);
    EXPECT_EQ(target.Plane1().GetPixel(2, 2), 65535);
    EXPECT_EQ(target.Plane1().GetPixel(0, 0), -5);
    // The clamp works in place, so the target needs values above the range again. With the null
    // input skipped, the maximum of 70000 exceeds 16 bits and the ceiling moves to 2^17 - 1 =
    // 131071.
    target.Fill(200000);
    ClampTrichromyRange(a.get(), nullptr, d.get(), target);
    EXPECT_EQ(target.RedPlane().GetPixel(2, 2), 131071);
}

TEST(ColourCombine, LumCombine) {
    TQImage luminance, target;
    luminance.Allocate(3, 1, false);
    luminance.SetPixel(0, 0, 1000);
    luminance.SetPixel(1, 0, 5000);
    luminance.SetPixel(2, 0, 100);
    target.Allocate(3, 1, true);
    TBitmap colour(3, 1);
    for (int x = 0; x < 3; ++x) colour.SetPixel(x, 0, 0x808080);
    // Only 1000 lies between the levels 200 and 4000, so only pixel 0 can take on the bitmap's
    // colour.
    LumCombine(target, luminance, colour, 200, 4000);
    float r, g, b;
    // At or above high, at or below low: grey at the luminance.
    target.GetPixelRGB(1, 0, r, g, b);
    EXPECT_EQ(r, 5000);
    EXPECT_EQ(g, 5000);
    EXPECT_EQ(b, 5000);
    target.GetPixelRGB(2, 0, r, g, b);
    EXPECT_EQ(b, 100);
    // A grey colour keeps the luminance.
    target.GetPixelRGB(0, 0, r, g, b);
    EXPECT_NEAR(r, 1000, 0.1);
    EXPECT_NEAR(g, 1000, 0.1);
    EXPECT_NEAR(b, 1000, 0.1);
    // A reddish colour at the same luminance.
    colour.SetPixel(0, 0, 0xC06040);
    LumCombine(target, luminance, colour, 200, 4000);
    target.GetPixelRGB(0, 0, r, g, b);
    EXPECT_GT(r, g);
    EXPECT_GT(g, b);
    // A bitmap of another size: nothing.
    target.Fill(7);
    LumCombine(target, luminance, TBitmap(2, 1), 200, 4000);
    EXPECT_EQ(target.Plane1().GetPixel(1, 0), 7);
    // Two monochrome images: a copy.
    TQImage mono;
    mono.Allocate(3, 1, false);
    LumCombine(mono, luminance, TBitmap(), 200, 4000);
    EXPECT_EQ(mono.Plane1().GetPixel(1, 0), 5000);
}

TEST(ColourCombine, HueAndSaturation) {
    TQImage source, target;
    source.Allocate(4, 1, true);
    source.SetPixelRGB(0, 0, 1000, 0, 0);
    source.SetPixelRGB(1, 0, 300, 200, 100);
    source.SetPixelRGB(2, 0, 500, 500, 500);
    source.SetPixelRGB(3, 0, 20, 10, 5);
    target.Allocate(4, 1, true);
    HueSaturateFilter(target, source, false, 0, 0, 0, 0);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PlaneMismatches(*target.Plane(p), *source.Plane(p)), 0) << p;

    float r, g, b;
    // Hue is a fraction of a full turn: 0.5 takes red (1000, 0, 0) to its opposite, cyan.
    HueSaturateFilter(target, source, false, 0.5f, 0, 0, 0);
    target.GetPixelRGB(0, 0, r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 1000);
    EXPECT_EQ(b, 1000);
    // A third of a turn: red to green; grey has no hue.
    HueSaturateFilter(target, source, false, 1.0f / 3, 0, 0, 0);
    target.GetPixelRGB(0, 0, r, g, b);
    EXPECT_NEAR(r, 0, 0.01);
    EXPECT_EQ(g, 1000);
    EXPECT_NEAR(b, 0, 0.01);
    target.GetPixelRGB(2, 0, r, g, b);
    EXPECT_EQ(r, 500);

    // Saturation 0.5 doubles to k = 1: the distance from the luminance doubles, 0 at the least.
    HueSaturateFilter(target, source, false, 0, 0.5f, 0, 0);
    target.GetPixelRGB(1, 0, r, g, b);
    // This gives 90 + 118 + 11 = 219, so red becomes 300 + 81 = 381 and blue would be 100 - 119 =
    // -19.
    const float l = 0.3f * 300 + 0.59f * 200 + 0.11f * 100;
    EXPECT_NEAR(r, 300 + (300 - l), 1e-3);
    EXPECT_EQ(b, 0); // 100 + (100 - l) is negative
    // Guards the check on blue: 2 * 100 - l is negative only while l exceeds 200.
    EXPECT_GT(l, 200);

    // The sky: below the lower level the source, between the levels a blend by the green value.
    // Pixel 3 (20, 10, 5) turns to (5, 15, 20); pixel 1, far above, to (100, 200, 300).
    HueSaturateFilter(target, source, true, 0.5f, 0, 10, 12);
    target.GetPixelRGB(3, 0, r, g, b);
    EXPECT_EQ(r, 20);
    target.GetPixelRGB(1, 0, r, g, b);
    EXPECT_EQ(r, 100);
    // The source's green of 10 lies halfway between 8 and 12, so both colours weigh 0.5 and red is
    // 12.5. The turned green of 15 would lie above the upper level and give the full effect.
    HueSaturateFilter(target, source, true, 0.5f, 0, 8, 12);
    target.GetPixelRGB(3, 0, r, g, b);
    EXPECT_FLOAT_EQ(r, 0.5f * 5 + 0.5f * 20);
    EXPECT_FLOAT_EQ(b, 0.5f * 20 + 0.5f * 5);
}

TEST(ColourCombine, SameOnEveryPath) {
    TQImage source, luminance;
    source.Allocate(320, 260, true);
    TBWImage noise;
    for (int p = 1; p <= 3; ++p) {
        // A separate seed for each plane keeps the three channels different, so the pixels have
        // hue and saturation to change.
        FillNoise(noise, 320, 260, 0, 9000, 40 + p);
        noise.CopyDataTo(*source.Plane(p));
    }
    luminance.Allocate(320, 260, false);
    source.RedPlane().CopyDataTo(luminance.Plane1());
    TBitmap colour(320, 260);
    source.RenderToBitmap(colour);
    ExpectSameOnEveryPath([&](TQImage& image) {
        image.Allocate(320, 260, true);
        LumCombine(image, luminance, colour, 500, 8000);
    });
    for (float hue : {0.3f, 0.0f})
        for (float saturation : {0.4f, -0.5f})
            ExpectSameOnEveryPath([&](TQImage& image) {
                image.Allocate(320, 260, true);
                HueSaturateFilter(image, source, true, hue, saturation, 1000, 3000);
            });
    ExpectSameOnEveryPath([&](TQImage& image) {
        image.Allocate(320, 260, false);
        // Fractional shifts together with a rotation make the source positions fall between
        // pixels.
        RotateAndShiftBW(image.Plane1(), source.Plane1(), 1.5, -2.25, 4);
    });
}
