/*
 * Checks how pixel values become display levels, from the lookup tables of TQVisu up to the
 * display state kept by TQImage. A table is built from a type, two limits and, for equalisation, a
 * plane; its entries are then compared with reference levels or with general rules such as rising
 * order and fixed ends. The curve tests cover the control points and their text form, which feed
 * the user curve table. The image tests use the same tables through limits, palettes and the info
 * text, so a change in table building can show in both groups.
 */
#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/ImaVisu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// These four values must be exact for each kind of table: the lowest entry is black and the
// highest is full brightness, whatever shape lies between.
void ExpectTableEnds(const TQVisu& visu) {
    EXPECT_EQ(visu.ByteTable()[0], 0);
    EXPECT_EQ(visu.FloatTable()[0], 0);
    EXPECT_EQ(visu.ByteTable()[kVisuLutLast], 255);
    EXPECT_EQ(visu.FloatTable()[kVisuLutLast], 255);
}

// Equal neighbours are allowed, as flat stretches are valid; a falling step is not.
void ExpectRising(const TQVisu& visu) {
    for (int i = 1; i < kVisuLutSize; ++i) ASSERT_GE(visu.FloatTable()[i], visu.FloatTable()[i - 1]) << i;
}

// The straight line runs from 0 to 255 over 4095 steps, so entry 2048 should be near 127.53. The
// tolerance says how far the shape may stray from it.
void ExpectNearLinear(const TQVisu& visu, double tolerance) {
    for (int i = 0; i < kVisuLutSize; ++i) ASSERT_NEAR(visu.FloatTable()[i], i * 255.0 / 4095, tolerance) << i;
}

void ExpectPoint(const TVisuCurve& curve, int i, double x, double y) {
    EXPECT_NEAR(curve.X[i], x, 1e-6) << i;
    EXPECT_NEAR(curve.Y[i], y, 1e-6) << i;
}

} // namespace

TEST(Visu, LinearTable) {
    TQVisu visu;
    visu.BuildLut(nullptr, dtLinear, 0, 100);
    ExpectTableEnds(visu);
    // The linear byte table changes at multiples of 16 and does not round the float level: entry
    // 15 gives 0, though its float level is 0.93.
    EXPECT_EQ(visu.ByteTable()[15], 0);
    EXPECT_EQ(visu.ByteTable()[16], 1);
    EXPECT_EQ(visu.ByteTable()[4094], 255);
    EXPECT_FLOAT_EQ(visu.FloatTable()[2048], 2048 * 255.0f / 4095);
}

// Reference levels computed in double precision with Python from the power and circular-arc forms
// (tests/data/tables/make_reference_tables.py).
TEST(Visu, PowerAndArcTables) {
    // The rows for 5, 15 and 20 fit a power with exponent (type / 10) squared. For type 5 that is
    // 0.25, so entry 1 gives 255 * (1 / 4095)^0.25 = 31.88. Type 10 has exponent 1 and is checked
    // as a straight line below.
    const struct {
        int type, i;
        double level;
    } cases[] = {
        {5, 1, 31.8769},     {5, 2048, 214.4417},  {15, 1024, 11.2757}, {15, 3072, 133.557},
        {20, 2048, 15.9531}, {20, 4094, 254.751},  {-1, 1024, 67.1631}, {-1, 2048, 131.9808},
        {-10, 1, 0.1466},    {-10, 3072, 222.1633}, {-20, 1, 2.739},    {-20, 2048, 218.9708},
    };
    TQVisu visu;
    for (const auto& c : cases) {
        visu.BuildLut(nullptr, c.type, 0, 100);
        EXPECT_NEAR(visu.FloatTable()[c.i], c.level, 1e-3) << c.type << " " << c.i;
        // Unlike the linear table, these byte levels are the rounded float levels.
        EXPECT_EQ(visu.ByteTable()[c.i], std::nearbyint(visu.FloatTable()[c.i]));
        ExpectTableEnds(visu);
        ExpectRising(visu);
    }
    visu.BuildLut(nullptr, 10, 0, 100);
    ExpectNearLinear(visu, 1e-3);
}

TEST(Visu, TypesBeyondTheFamiliesAreClamped) {
    TQVisu a, b;
    // 999 and 5000 lie on either side of the special types around 1000 and still have to fall back
    // to 20.
    for (int type : {21, 999, 5000, -21, -999}) {
        a.BuildLut(nullptr, type, 0, 1);
        b.BuildLut(nullptr, type > 0 ? 20 : -20, 0, 1);
        for (int i = 0; i < kVisuLutSize; ++i) ASSERT_EQ(a.FloatTable()[i], b.FloatTable()[i]) << type;
    }
}

// Normal quantile rule in the middle, the listed rows at the tails.
TEST(Visu, GaussianLevels) {
    // Ranks run from 0 to 1023 and the middle lies between 511 and 512, hence the levels 127 and
    // 128 around 127.5.
    const int rows[][2] = {{0, 4},      {1, 9},      {10, 31},     {100, 73},    {511, 127},
                           {512, 128},  {923, 182},  {1000, 212},  {1022, 246},  {1023, 252}};
    for (const auto& row : rows) EXPECT_EQ(GaussianLevel(row[0]), row[1]) << row[0];
    for (int k = 1; k < 1024; ++k) ASSERT_GE(GaussianLevel(k), GaussianLevel(k - 1)) << k;
    // z(0.75) = 0.674490 (published tables): 127.5 + 42.5 z = 156.2; z(767.5 / 1024) gives 156.1
    // (tests/data/tables/make_reference_tables.py).
    EXPECT_EQ(GaussianLevel(767), 156);
}

TEST(Visu, EqualisationOfEvenlySpreadValuesIsNearlyLinear) {
    TBWImage plane;
    plane.SetSize(128, 128);
    // The plane has 16384 pixels, so each value from 0 to 4095 occurs four times. With such an
    // even histogram the cumulative count is a straight line.
    for (int64_t i = 0; i < plane.Count(); ++i) plane.Data()[i] = static_cast<float>(i % 4096);
    TQVisu visu;
    visu.BuildLut(&plane, dtEqualize, 0, 4095);
    ExpectTableEnds(visu);
    ExpectRising(visu);
    ExpectNearLinear(visu, 1.5);

    visu.BuildLut(&plane, dtGaussEqualize, 0, 4095);
    ExpectTableEnds(visu);
    ExpectRising(visu);
    EXPECT_NEAR(visu.FloatTable()[2048], 127.5, 1);
    // The end of the table is fixed at 0, so the lowest Gaussian level, 4, first appears at entry
    // 1.
    EXPECT_EQ(visu.FloatTable()[1], GaussianLevel(0));
}

TEST(Visu, EqualisationWithoutSamplesInRangeKeepsTheTables) {
    TBWImage plane;
    plane.SetSize(32, 32);
    plane.Fill(5000);
    TQVisu visu;
    // A curved table is built first, because a fallback to the linear one would otherwise go
    // unnoticed.
    visu.BuildLut(nullptr, -10, 0, 1);
    const float before = visu.FloatTable()[1000];
    visu.BuildLut(&plane, dtEqualize, 0, 100);
    EXPECT_EQ(visu.FloatTable()[1000], before);
    // Without a plane there are no samples either, and the tables stay as they were.
    visu.BuildLut(nullptr, dtGaussEqualize, 0, 100);
    EXPECT_EQ(visu.FloatTable()[1000], before);
    ExpectTableEnds(visu);
}

TEST(Visu, CurvePresets) {
    const struct {
        int preset;
        double x, y;
    } cases[] = {
        {0, 0.5, 0.5},          {30, 0.682, 0.033},     {20, 0.682, 0.033}, {-20, 0.111, 0.708},
        {-99, 0.111, 0.708},    {10, 0.421, 0.079},     {15, 0.564, 0.053}, {-5, 0.437, 0.585},
        {17, 0.6112, 0.045},    {-17, 0.1854, 0.708},
    };
    // Presets between two listed ones are interpolated: 17 lies 2/5 of the way from 15 to 20, so x
    // is 0.564 + 0.4 * 0.118 = 0.6112. Values beyond 20 or -20 give the preset at that end.
    for (const auto& c : cases) {
        const TVisuCurve curve = CurvePreset(c.preset);
        EXPECT_EQ(curve.Count, 1);
        ExpectPoint(curve, 0, c.x, c.y);
        // An x of -1 marks a slot without a point.
        EXPECT_EQ(curve.X[1], -1);
    }
}

TEST(Visu, CurveTextRoundTrip) {
    TVisuCurve curve;
    // The text holds four x, y pairs of three digits each, in units of 1 / 999. The default point
    // (0.3, 0.65) becomes 299.7 and 649.35, rounded to 300 and 649, so reading it back gives
    // 0.3003 and not exactly 0.3.
    EXPECT_EQ(FormatCurve(curve), "300649000000000000000000");
    ParseCurve("300649000000000000000000", curve);
    EXPECT_EQ(curve.Count, 1);
    ExpectPoint(curve, 0, 300 / 999.0, 649 / 999.0); // (0.3003, 0.6496)

    ParseCurve("100200500600999999000000", curve);
    EXPECT_EQ(curve.Count, 3);
    ExpectPoint(curve, 2, 1, 1);
    EXPECT_EQ(FormatCurve(curve), "100200500600999999000000");

    // With a count of 2 the third point is left out of the text, and coordinates outside 0 to 1
    // are clamped to 000 or 999. A used slot whose x is -1 is also written as zeros.
    curve.Count = 2;
    curve.X[1] = 1.5f;
    curve.Y[1] = -0.2f;
    EXPECT_EQ(FormatCurve(curve), "100200999000000000000000");
    curve.X[1] = -1;
    EXPECT_EQ(FormatCurve(curve), "100200000000000000000000");
}

TEST(Visu, CurveTextThatIsNoCurveGivesTheResetCurve) {
    for (const char* text : {"", "300649", "000000300649000000000000", "30064900000000000000000", "abc649000000000000000000",
                             "3006490000000000000000000"}) {
        // Starting from another preset proves that a rejected text resets the curve instead of
        // leaving it alone.
        TVisuCurve curve = CurvePreset(20);
        ParseCurve(text, curve);
        EXPECT_EQ(curve.Count, 1) << text;
        ExpectPoint(curve, 0, 0.3, 0.65);
    }
    // A pair that is no number ends the list.
    TVisuCurve curve;
    // The second pair contains a letter. The valid pair behind it is dropped as well, so one point
    // is left.
    ParseCurve("1002005x0600999999000000", curve);
    EXPECT_EQ(curve.Count, 1);
}

TEST(Visu, CurvePointsAreAddedRemovedAndMoved) {
    TVisuCurve curve;
    // A new point goes halfway between the last one and the corner (1, 1): (0.3 + 1) / 2 = 0.65
    // and (0.65 + 1) / 2 = 0.825.
    AddCurvePoint(curve);
    EXPECT_EQ(curve.Count, 2);
    ExpectPoint(curve, 1, 0.65, 0.825);
    MoveCurvePoint(curve, 1, 0.9, 0.95);
    RemoveCurvePoint(curve);
    EXPECT_EQ(curve.Count, 1);
    AddCurvePoint(curve); // the removed point comes back where it was
    ExpectPoint(curve, 1, 0.9, 0.95);
    AddCurvePoint(curve);
    AddCurvePoint(curve);
    // The curve already has its four points, so this call changes nothing. In the same way the
    // fourth removal below leaves the last point in place.
    AddCurvePoint(curve);
    EXPECT_EQ(curve.Count, 4);
    RemoveCurvePoint(curve);
    RemoveCurvePoint(curve);
    RemoveCurvePoint(curve);
    RemoveCurvePoint(curve);
    EXPECT_EQ(curve.Count, 1);

    curve.Count = 0;
    AddCurvePoint(curve);
    EXPECT_EQ(curve.Count, 1);
    ExpectPoint(curve, 0, 0.3, 0.65);
}

TEST(Visu, MovedPointsKeepTheirOrder) {
    TVisuCurve curve;
    AddCurvePoint(curve);
    AddCurvePoint(curve); // x: 0.3, 0.65, 0.825
    // Point 0 moves past its neighbour at 0.65, which is pushed along to 0.7; the third at 0.825
    // is not reached. The y of 2 is clamped to 0.999.
    MoveCurvePoint(curve, 0, 0.7, 2);
    ExpectPoint(curve, 0, 0.7, 0.999);
    EXPECT_FLOAT_EQ(curve.X[1], 0.7f);
    EXPECT_FLOAT_EQ(curve.X[2], 0.825f);
    EXPECT_EQ(curve.X[3], -1); // an unused slot stays unused
    // Moving the last point to the left edge pulls the earlier ones back with it, so that x still
    // does not fall.
    MoveCurvePoint(curve, 2, -1, -1);
    ExpectPoint(curve, 2, 0.001, 0.001);
    EXPECT_FLOAT_EQ(curve.X[0], 0.001f);
    EXPECT_FLOAT_EQ(curve.X[1], 0.001f);
    // Index 4 is past the last slot and is ignored.
    MoveCurvePoint(curve, 4, 0.5, 0.5);
    EXPECT_FLOAT_EQ(curve.X[2], 0.001f);
}

TEST(Visu, StraightCurveGivesTheLinearTable) {
    TQVisu visu;
    // The point of this preset, (0.5, 0.5), lies on the diagonal, so smoothing has no corner to
    // round off.
    visu.Curve = CurvePreset(0);
    visu.BuildLut(nullptr, dtUserCurve, 0, 1);
    ExpectTableEnds(visu);
    ExpectNearLinear(visu, 0.1);
}

TEST(Visu, UserCurveIsSmoothAndPassesNearItsPoint) {
    TQVisu visu;
    visu.BuildLut(nullptr, dtUserCurve, 0, 1);
    ExpectTableEnds(visu);
    ExpectRising(visu);
    // Smoothing rounds the corner at (0.3, 0.65) off towards the diagonal.
    EXPECT_GT(visu.FloatTable()[1229] / 255, 0.45);
    // Entry 1229 is at x = 0.3, where the unsmoothed curve would reach 0.65 and the diagonal 0.3.
    EXPECT_LT(visu.FloatTable()[1229] / 255, 0.65);
    EXPECT_GT(visu.FloatTable()[3000] / 255, 3000 / 4095.0);
    EXPECT_EQ(CurveTableValue(-5), CurveTableValue(0));
    EXPECT_EQ(CurveTableValue(9999), CurveTableValue(4095));
    // The straight line rises by about 0.06 a step, so this limit leaves room for the steep part
    // but not for a jump.
    for (int i = 1; i < kVisuLutSize; ++i)
        ASSERT_LT(std::fabs(visu.FloatTable()[i] - visu.FloatTable()[i - 1]), 0.5) << i;
}

TEST(Visu, FourPointCurveStaysBetweenItsEnds) {
    TQVisu visu;
    // The points are about (0.1, 0.8), (0.3, 0.2), (0.6, 0.9) and (0.9, 0.1). The curve goes up
    // and down, so its range is checked and not a rising order.
    ParseCurve("100800300200600900900100", visu.Curve);
    ASSERT_EQ(visu.Curve.Count, 4);
    visu.BuildLut(nullptr, dtUserCurve, 0, 1);
    ExpectTableEnds(visu);
    for (int i = 0; i < kVisuLutSize; ++i) {
        ASSERT_GE(visu.FloatTable()[i], 0);
        ASSERT_LE(visu.FloatTable()[i], 255);
    }
}

TEST(Visu, AssignCopiesTablesAndCurveButNotThePalette) {
    TQVisu a, b;
    a.Curve = CurvePreset(7);
    a.BuildLut(nullptr, -12, 0, 1);
    a.Palette().SetType(3, 0);
    // The copy goes from the object to the argument, so b is the one that changes. AssignPalette
    // works in the same direction.
    a.Assign(b);
    EXPECT_EQ(FormatCurve(b.Curve), FormatCurve(a.Curve));
    for (int i = 0; i < kVisuLutSize; ++i) ASSERT_EQ(b.FloatTable()[i], a.FloatTable()[i]);
    EXPECT_EQ(b.Palette().GetType(), 0);
    a.AssignPalette(b);
    EXPECT_EQ(b.Palette().GetType(), 3);
    EXPECT_EQ(b.Palette().PackedColour(63), 0x0000FFu);
}

TEST(Visu, VisuScale) {
    const struct {
        float low, high, scale, newHigh;
    } cases[] = {
        {0, 4095, 1, 4095}, {100, 100, 4095, 101}, {5, 4, 4095, 6}, {0, 0.001f, 1000000, 0.001f}, {-10, 10, 204.75f, 10},
    };
    // The scale is 4095 / (high - low), so -10 to 10 gives 204.75. If high is not above low, it is
    // raised to low + 1. For a width of 0.001 the scale would be 4095000 and is capped at 1000000,
    // with high unchanged.
    for (const auto& c : cases) {
        float scale = 0, low = c.low, high = c.high;
        CalcVisuScale(scale, low, high);
        EXPECT_FLOAT_EQ(scale, c.scale) << c.low << " " << c.high;
        EXPECT_EQ(low, c.low);
        EXPECT_FLOAT_EQ(high, c.newHigh);
    }
}

TEST(Visu, AutoLevelsOfOnePixel) {
    TBWImage plane;
    plane.SetSize(1, 1);
    plane.Fill(123.5f);
    TQVisu visu;
    float low = -1, high = -1;
    int type = 7;
    visu.CalcAutoLevels(&plane, nullptr, nullptr, low, high, type);
    EXPECT_EQ(low, 123.5f);
    EXPECT_EQ(high, 123.5f);
    EXPECT_EQ(type, 0);
}

namespace {

// A sky of 1000 with a gentle gradient and a few bright stars.
void FillSky(TBWImage& plane) {
    // The sky runs from 1000 to about 1160. The twelve stars are squares of 7 by 7 pixels and stay
    // inside the image, the last one ending at x = 276 and y = 176.
    plane.SetSize(300, 200);
    for (int y = 0; y < plane.Height(); ++y)
        for (int x = 0; x < plane.Width(); ++x) plane.SetPixel(x, y, 1000 + x * 0.5f + ((x * 7 + y * 13) % 11));
    for (int s = 0; s < 12; ++s)
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) plane.SetPixel(20 + s * 23 + dx, 30 + s * 13 + dy, 30000);
}

} // namespace

TEST(Visu, AutoLevelsFrameTheSky) {
    TBWImage plane;
    FillSky(plane);
    TQVisu visu;
    float low = 0, high = 0;
    int type = 99;
    visu.CalcAutoLevels(&plane, nullptr, nullptr, low, high, type);
    // The mean of the gradient and pattern is near 1080, so the lower limit has to lie below the
    // average sky. The upper one must stay below the star value of 30000.
    EXPECT_GT(low, 1000);
    EXPECT_LT(low, 1080);
    EXPECT_GT(high, 1100);
    EXPECT_LT(high, 30000);
    EXPECT_LE(type, 0);
    EXPECT_GE(type, -5);
}

TEST(Visu, AutoLevelsIgnoreUnusableValues) {
    TBWImage plane, clean;
    FillSky(plane);
    FillSky(clean);
    // This spoils 200 of 60000 pixels. The limits may shift slightly because those samples drop
    // out, so they are compared with the clean plane within a tolerance.
    for (int x = 0; x < plane.Width(); x += 3) {
        plane.SetPixel(x, 100, std::numeric_limits<float>::quiet_NaN());
        plane.SetPixel(x, 101, std::numeric_limits<float>::infinity());
    }
    TQVisu visu;
    float low = 0, high = 0, cleanLow = 0, cleanHigh = 0;
    int type = 0, cleanType = 0;
    visu.CalcAutoLevels(&plane, nullptr, nullptr, low, high, type);
    visu.CalcAutoLevels(&clean, nullptr, nullptr, cleanLow, cleanHigh, cleanType);
    EXPECT_TRUE(std::isfinite(low) && std::isfinite(high));
    EXPECT_NEAR(low, cleanLow, 5);
    EXPECT_NEAR(high, cleanHigh, 0.05 * cleanHigh);
}

TEST(Visu, AutoLevelsOfAColourImageUseAllPlanes) {
    TBWImage green, red, blue;
    for (TBWImage* p : {&green, &red, &blue}) FillSky(*p);
    // Red alone is raised, so limits taken from green would equal those of the single plane and
    // fail the checks below.
    red.AddValue(300);
    TQVisu visu;
    float monoLow = 0, monoHigh = 0, low = 0, high = 0;
    int type = 0;
    visu.CalcAutoLevels(&green, nullptr, nullptr, monoLow, monoHigh, type);
    visu.CalcAutoLevels(&green, &red, &blue, low, high, type);
    EXPECT_GT(low, monoLow + 50);
    EXPECT_GT(high, monoHigh);
}

// ---- The display state of an image ----

TEST(ImageVisu, LevelsAreRoundedUnlessRealFloat) {
    TQImage image;
    // Rounding goes to the nearest integer, with halves to the even one: 10.5 becomes 10.
    image.SetVisu(-3, 10.5f, 99.7f);
    EXPECT_EQ(image.DisplayLow, 10);
    EXPECT_EQ(image.DisplayHigh, 100);
    EXPECT_EQ(image.DisplayType, -3);
    // This value does not fit a 32-bit signed integer and must still survive the rounding.
    image.SetVisu(0, 2.5e9f, 3.5e9f);
    EXPECT_EQ(image.DisplayLow, 2.5e9f);
    image.RealFloat = true;
    image.SetVisu(0, 0.25f, 0.75f);
    EXPECT_EQ(image.DisplayLow, 0.25f);
    EXPECT_EQ(image.DisplayHigh, 0.75f);
}

TEST(ImageVisu, BrightnessAndContrastSteps) {
    // A step on the low side widens the range by 5 percent and a step on the high side narrows it
    // to 75 percent, so two of the latter give 100, 75, 56.25 and the rounded 56. Negative steps
    // divide by the same factor: 75 goes back to 100.
    const struct {
        float low, high;
        int lowSteps, highSteps;
        float newLow, newHigh;
    } cases[] = {
        {0, 100, 1, 0, -5, 100},  {-5, 100, -1, 0, 0, 100}, {0, 100, 0, 1, 0, 75},    {0, 75, 0, -1, 0, 100},
        {0, 100, 0, 2, 0, 56},    {0, 10, 1, -1, -1, 11},   {0, 10, -3, 5, 0, 10},    {0, 1000, 2, 0, -102, 1000},
    };
    for (const auto& c : cases) {
        TQImage image;
        image.SetVisu(dtLinear, c.low, c.high);
        image.StepVisu(c.lowSteps, c.highSteps);
        EXPECT_EQ(image.DisplayLow, c.newLow) << c.low << ".." << c.high << " " << c.lowSteps << "," << c.highSteps;
        EXPECT_EQ(image.DisplayHigh, c.newHigh) << c.low << ".." << c.high << " " << c.lowSteps << "," << c.highSteps;
    }
}

TEST(ImageVisu, ValueToDisplay) {
    TQImage image;
    image.SetVisu(dtLinear, 0, 4095);
    EXPECT_FLOAT_EQ(image.ValueToDisplay(2048), 2048 * 255.0f / 4095);
    EXPECT_EQ(image.ValueToDisplay(-1), 0);
    EXPECT_EQ(image.ValueToDisplay(5000), 255);
    EXPECT_EQ(image.ValueToDisplay(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(image.ValueToDisplay(std::numeric_limits<float>::infinity()), 255);
    // Equal limits are treated as a range of width 1, so 5 is black and 6 already white instead of
    // a division by zero.
    image.SetVisu(dtLinear, 5, 5);
    EXPECT_EQ(image.ValueToDisplay(5), 0);
    EXPECT_EQ(image.ValueToDisplay(6), 255);
}

TEST(ImageVisu, DisplayLevelAndColour) {
    TQImage image;
    image.Allocate(4, 4, false);
    // Sixteen values share one byte level, so 16 * 85 shows as level 85, or 0x55 in each colour.
    image.Fill(16 * 85);
    image.SetPixel(1, 1, std::numeric_limits<float>::quiet_NaN());
    image.SetVisu(dtLinear, 0, 4095);
    // Coordinates outside the image give -1, which no display level can be. Row 4 is the first one
    // past the end.
    EXPECT_EQ(image.GetDisplayLevel(-1, 0, 1), -1);
    EXPECT_EQ(image.GetDisplayLevel(0, 4, 1), -1);
    EXPECT_EQ(image.GetDisplayLevel(0, 0, 1), 85);
    EXPECT_EQ(image.GetDisplayLevel(1, 1, 1), 0);
    EXPECT_EQ(image.GetDisplayColor(0, 0, false), 0x555555u);
    image.SetPalette(2, 0);
    EXPECT_EQ(image.GetDisplayColor(0, 0, false), 0xFF0000u);
    EXPECT_EQ(image.GetDisplayColor(0, 0, true), 0xFF0000u); // a flat image is its own background

    TQImage colour;
    colour.Allocate(2, 2, true);
    // The levels 10, 20 and 30 are packed with the first value in the highest byte, giving
    // 0x0A141E. Palette type 1 then shows the complement.
    colour.SetPixelRGB(1, 0, 16 * 10, 16 * 20, 16 * 30);
    colour.SetVisu(dtLinear, 0, 4095);
    EXPECT_EQ(colour.GetDisplayColor(1, 0, false), 0x0A141Eu);
    colour.SetPalette(1, 0);
    EXPECT_EQ(colour.GetDisplayColor(1, 0, false), 0xFFFFFF - 0x0A141Eu);
}

TEST(ImageVisu, InfoText) {
    TQImage image;
    image.Minimum = 12;
    image.Maximum = 65535;
    image.Background = 1000.5f;
    image.SetVisu(-3, 900, 3000);
    EXPECT_EQ(image.GetInfoText(), "R = 12 : 65535    B = 1000.5    V = 900 : 3000 Log");
    image.RealFloat = true;
    image.Maximum = 2.5e6f;
    const struct {
        int type;
        const char* tail;
    } types[] = {{0, " Lin"}, {4, " Exp"}, {1000, " Equ"}, {1001, " Gau"}, {1002, " Crv"}};
    // The ending follows the type: negative is Log, zero Lin, positive Exp, and the three special
    // types have their own. SetVisuType leaves the limits alone, so 900 : 3000 stays throughout.
    for (const auto& t : types) {
        image.SetVisuType(t.type);
        EXPECT_EQ(image.GetInfoText(), std::string("RF = 12 : 2.5M    B = 1000.5    V = 900 : 3000") + t.tail);
    }
}

TEST(ImageVisu, AutoVisuAndCopy) {
    TQImage image, other;
    image.Allocate(300, 200, false);
    FillSky(image.Plane1());
    float low, high;
    int type;
    // CalcAutoVisu only returns its limits, while AutoVisu stores them rounded, as this image does
    // not have RealFloat set.
    image.CalcAutoVisu(low, high, type);
    image.AutoVisu();
    EXPECT_EQ(image.DisplayLow, std::nearbyint(low));
    EXPECT_EQ(image.DisplayHigh, std::nearbyint(high));
    EXPECT_EQ(image.DisplayType, type);
    image.CopyVisuTo(other);
    EXPECT_EQ(other.DisplayLow, image.DisplayLow);
    EXPECT_EQ(other.DisplayHigh, image.DisplayHigh);
    EXPECT_EQ(other.DisplayType, image.DisplayType);
}
