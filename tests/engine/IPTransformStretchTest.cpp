/*
 * Checks the tone mapping that turns pixel values into an output range: the transfer curves by
 * type, table and user curve, the masked and per-channel variants, and the DDP filter. Single
 * values go through a one-pixel plane, so a curve can be tested point by point against numbers
 * worked out by hand. The image-level tests use constant planes, where selected and unselected
 * halves or separate channels must end at different known levels. The DDP tests look at the shape
 * and limits of the result, and the closing test feeds NaN parameters in.
 */
#include "core/ImaColor.h"
#include "core/ImaVisu.h"
#include "engine/IPTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
float StretchOne(float value, int type, float low, float high, float range, const uint8_t* lut = nullptr) {
    TBWImage plane;
    plane.SetSize(1, 1);
    plane.SetPixel(0, 0, value);
    // The table is declared here so that it outlives the call below; it only stands in when the
    // caller passes none.
    std::array<uint8_t, kVisuLutSize> none{};
    // The order differs from this helper's own: range comes before the curve, low and high come
    // last. The three are floats, so an exchange would compile unnoticed.
    TransferStretch(plane, nullptr, type, lut ? lut : none.data(), range, TVisuCurve{}, low, high);
    return plane.GetPixel(0, 0);
}

// A byte table of 0 up to each step position and the given level from there on.
std::array<uint8_t, kVisuLutSize> StepTable(std::initializer_list<std::pair<int, uint8_t>> steps) {
    std::array<uint8_t, kVisuLutSize> lut{};
    // Each fill runs to the end and overwrites the one before, so steps must be given in ascending
    // order. {1000, 100}, {3000, 255} leaves 0 below 1000, 100 up to 2999 and 255 from there on.
    for (const auto& [from, level] : steps) std::fill(lut.begin() + from, lut.end(), level);
    return lut;
}

void SelectLeftHalf(TQImage& image) {
    image.GetMask().Allocate();
    // Corners are inclusive: a width of 20 selects columns 0 to 9.
    image.GetMask().FillShape(0, 0, image.GetWidth() / 2 - 1, image.GetHeight() - 1, 65535, false);
    image.GetMask().UpdateBounds();
}
} // namespace

// Arc values: the point on the unit circle between 135 +- a degrees, worked out by hand.
TEST(TransferStretch, EveryTypeMapsThroughItsCurve) {
    struct TCase {
        int type;
        float low, high, range, value, expected;
    };
    // Linear: (150 - 100) / (200 - 100) * 1000 = 500, with values beyond the levels clipped to 0
    // or 1000. Exchanged levels give the same 500, and equal levels act as a threshold: 100 gives
    // 0 and 100.5 gives 1000. Types 21 and -21 are expected to behave like type 0. Type 10 squares
    // the fraction, 0.5 * 0.5 * 1000 = 250, while the negative types lift the middle and keep both
    // ends in place.
    const TCase cases[] = {
        {0, 100, 200, 1000, 150, 500},        {0, 100, 200, 1000, 50, 0},          {0, 100, 200, 1000, 300, 1000},
        {0, 200, 100, 1000, 150, 500},        {0, 100, 100, 1000, 100.5f, 1000},   {0, 100, 100, 1000, 100, 0},
        {0, 100, 200, 0.5f, 150, 0.5f},       {21, 100, 200, 1000, 150, 500},      {-21, 100, 200, 1000, 150, 500},
        {10, 0, 1000, 1000, 500, 250},        {10, 0, 1000, 1000, 0.5f, 0.001f},   {5, 0, 1000, 1000, 250, 140.7798f},
        {-1, 0, 1000, 1000, 250, 263.3217f},  {-1, 0, 1000, 1000, 500, 517.4498f}, {-20, 0, 1000, 1000, 250, 650.5897f},
        {-20, 0, 1000, 1000, 500, 858.6370f}, {-20, 0, 1000, 1000, 1000, 1000},    {-20, 0, 1000, 1000, 0, 0},
    };
    // The tolerance follows the range: about 0.1 for a range of 1000, but 0.000051 for the range
    // of 0.5.
    for (const TCase& c : cases)
        EXPECT_NEAR(StretchOne(c.value, c.type, c.low, c.high, c.range), c.expected, 1e-4 * c.range + 1e-6)
            << "type " << c.type << " value " << c.value;
}

// The runs of equal entries become straight lines to the next change, so a step gives a ramp.
TEST(TransferStretch, EqualisationTablesRampBetweenTheirSteps) {
    const auto oneStep = StepTable({{2000, 255}});
    const auto twoSteps = StepTable({{1000, 100}, {3000, 255}});
    struct TCase {
        const uint8_t* lut;
        float value, expected;
    };
    // With one step, 1000 is halfway from entry 0 to entry 2000: 127.5 / 255 * 4095 = 2047.5. With
    // two steps, 500 gives level 50 and 2000 lies midway between 100 and 255, at 177.5. After the
    // last change the level stays, and 9000 and -5 are clipped to the ends.
    const TCase cases[] = {
        {oneStep.data(), 1000, 2047.5f},
        {oneStep.data(), 2000, 4095},
        {oneStep.data(), 3000, 4095},
        {oneStep.data(), 4095, 4095},
        {oneStep.data(), 9000, 4095},
        {oneStep.data(), -5, 0},
        {twoSteps.data(), 500, 50 * 4095 / 255.f},
        {twoSteps.data(), 2000, 177.5f * 4095 / 255},
        {twoSteps.data(), 4095, 4095},
    };
    // Levels 0 and 4095 make a value equal to its table position.
    for (int type : {dtEqualize, dtGaussEqualize})
        for (const TCase& c : cases)
            EXPECT_NEAR(StretchOne(c.value, type, 0, 4095, 4095, c.lut), c.expected, 1e-3) << type << " " << c.value;
}

TEST(TransferStretch, UserCurveFollowsTheCurveTableToItsLastEntry) {
    TVisuCurve curve;
    // CurveTableValue takes an index but no curve, so the table must be built before it is read.
    // The default curve used here is also the one StretchOne passes, which keeps later reads
    // comparable.
    BuildCurveTable(curve);
    const float top = CurveTableValue(kVisuLutLast) * 1000, bottom = CurveTableValue(0) * 1000;
    EXPECT_NEAR(StretchOne(1000, dtUserCurve, 0, 1000, 1000), top, 1e-3);
    EXPECT_NEAR(StretchOne(5000, dtUserCurve, 0, 1000, 1000), top, 1e-3);
    EXPECT_NEAR(StretchOne(-1, dtUserCurve, 0, 1000, 1000), bottom, 1e-3);
    // 300 is step 1228.5, halfway between two entries; the default curve lifts it and rises steadily.
    const float between = (CurveTableValue(1228) + CurveTableValue(1229)) * 500;
    EXPECT_NEAR(StretchOne(300, dtUserCurve, 0, 1000, 1000), between, 1e-3);
    // A straight line would give 300, so this shows that the curve is really applied.
    EXPECT_GT(between, 400);
    // Starting below zero lets the first output be 0; after that a flat stretch fails as well as a
    // falling one.
    float previous = -1;
    for (float v = 0; v <= 1000; v += 37) {
        const float out = StretchOne(v, dtUserCurve, 0, 1000, 1000);
        EXPECT_GT(out, previous) << v;
        previous = out;
    }
}

TEST(ApplyDisplayStretchMasked, SelectionGetsTheOwnStretchTheRestThePreviousOne) {
    TQImage image, previous;
    image.Allocate(20, 10, true);
    image.Fill(50);
    image.SetVisu(dtLinear, 0, 100);
    // Copied before the selection is made and before its own levels are set, so both images hold
    // the same 50 and differ only in how they are stretched: 50 / 100 gives 500, 50 / 200 gives
    // 250.
    image.CopyTo(previous);
    previous.SetVisu(dtLinear, 0, 200);
    SelectLeftHalf(image);
    ASSERT_TRUE(ApplyDisplayStretchMasked(image, previous, 1000));
    for (int p = 1; p <= 3; ++p) {
        EXPECT_NEAR(image.Plane(p)->GetPixel(3, 5), 500, 1e-3) << p;
        EXPECT_NEAR(image.Plane(p)->GetPixel(15, 5), 250, 1e-3) << p;
    }

    TQImage other;
    // One column too wide: the call must refuse and leave the already stretched pixels alone.
    other.Allocate(21, 10, true);
    EXPECT_FALSE(ApplyDisplayStretchMasked(image, other, 1000));
    EXPECT_NEAR(image.Plane1().GetPixel(3, 5), 500, 1e-3);
}

// Each plane gets the curve and levels of its own channel.
TEST(ApplyColorCurves, EachChannelHasItsCurveAndLevels) {
    const TVisuCurve red = CurvePreset(-10), green{}, blue = CurvePreset(10);
    const auto expected = [](const TVisuCurve& curve, float low, float high) {
        TBWImage plane;
        plane.SetSize(1, 1);
        plane.Fill(50);
        TransferStretch(plane, nullptr, dtUserCurve, nullptr, 1000, curve, low, high);
        return plane.GetPixel(0, 0);
    };
    TQImage image, previous;
    image.Allocate(20, 10, true);
    image.Fill(50);
    // The blue curve comes last, after the level pairs for red, green and blue. The masked variant
    // takes both green and blue at the end, so the argument lists are not interchangeable.
    ApplyColorCurves(image, red, green, 1000, 0, 100, 0, 80, 20, 200, blue);
    EXPECT_NEAR(image.RedPlane().GetPixel(4, 4), expected(red, 0, 100), 1e-3);
    // Plane1 is the green channel of a colour image.
    EXPECT_NEAR(image.Plane1().GetPixel(4, 4), expected(green, 0, 80), 1e-3);
    EXPECT_NEAR(image.BluePlane().GetPixel(4, 4), expected(blue, 20, 200), 1e-3);

    // The first call has replaced the pixels, so they are set back to 50 before the copy is taken.
    image.Fill(50);
    image.CopyTo(previous);
    previous.SetVisu(dtLinear, 0, 200);
    SelectLeftHalf(image);
    ASSERT_TRUE(ApplyColorCurvesMasked(image, previous, red, 1000, 0, 100, 0, 80, 20, 200, green, blue));
    EXPECT_NEAR(image.RedPlane().GetPixel(4, 4), expected(red, 0, 100), 1e-3);
    EXPECT_NEAR(image.Plane1().GetPixel(4, 4), expected(green, 0, 80), 1e-3);
    EXPECT_NEAR(image.BluePlane().GetPixel(4, 4), expected(blue, 20, 200), 1e-3);
    for (int p = 1; p <= 3; ++p) EXPECT_NEAR(image.Plane(p)->GetPixel(15, 4), 250, 1e-3) << p;
}

TEST(DDP, ConstantImageBecomesTheLowEndOfTheRange) {
    TQImage image, source;
    source.Allocate(40, 30, true);
    source.Fill(1234);
    image.Allocate(40, 30, true);
    ASSERT_TRUE(DDPFilterAndCalcStats(image, source, 20, 2, 50));
    for (int p = 1; p <= 3; ++p) {
        const TBWImage& plane = *image.Plane(p);
        const auto [low, high] = std::minmax_element(plane.Data(), plane.Data() + plane.Count());
        EXPECT_EQ(*low, 1000) << p;
        EXPECT_EQ(*high, 1000) << p;
    }
    EXPECT_EQ(image.Minimum, 1000);
    // No pixel reaches 64000 here: the maximum reported is the upper end of the output range, not
    // a measured value.
    EXPECT_EQ(image.Maximum, 64000);
    EXPECT_EQ(image.Background, 1000);
}

// Strength 0 divides the source by itself above the background: a curve that rises with the value
// and flattens out towards the bright end.
TEST(DDP, StrengthZeroCompressesTheBrightEnd) {
    for (bool realFloat : {false, true}) {
        TQImage image, source;
        source.Allocate(1000, 4, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 1000; ++x) source.SetPixel(x, y, 100.0f + x * 7.3f);
        image.Allocate(1000, 4, false);
        image.RealFloat = realFloat;
        ASSERT_TRUE(DDPFilterAndCalcStats(image, source, 50, 5, 0));
        const TBWImage& plane = image.Plane1();
        EXPECT_EQ(plane.GetPixel(999, 2), 64000);
        EXPECT_LE(plane.GetPixel(0, 2), 1001);
        // Equal neighbours are allowed, because rounding to whole numbers can merge close values
        // at the flat bright end.
        for (int x = 1; x < 1000; ++x) ASSERT_GE(plane.GetPixel(x, 2), plane.GetPixel(x - 1, 2)) << x;
        const float low = plane.GetPixel(0, 2), middle = plane.GetPixel(500, 2), high = plane.GetPixel(999, 2);
        EXPECT_GT(middle - low, 4 * (high - middle));
        bool fractions = false;
        // One pixel with a fraction is enough: results are whole numbers unless RealFloat is set
        // on the target.
        for (int x = 0; x < 1000; ++x) fractions |= plane.GetPixel(x, 1) != std::nearbyint(plane.GetPixel(x, 1));
        EXPECT_EQ(fractions, realFloat);
    }
}

TEST(DDP, MismatchedImagesAreRefused) {
    TQImage image, source;
    source.Allocate(40, 30, true);
    // The sizes agree; only the number of planes differs.
    image.Allocate(40, 30, false);
    EXPECT_FALSE(DDPFilterAndCalcStats(image, source, 20, 2, 50));
}

TEST(TransferStretch, UnusableParametersGiveFiniteValues) {
    const float nan = std::nanf("");
    // With a NaN range the result is 0.5, the plain fraction (150 - 100) / 100, as if the range
    // were 1.
    EXPECT_NEAR(StretchOne(150, dtLinear, 100, 200, nan), 0.5f, 1e-6);
    for (int type : {int{dtLinear}, -10, 10, int{dtEqualize}, int{dtUserCurve}})
        EXPECT_TRUE(std::isfinite(StretchOne(150, type, nan, 200, 1000))) << type;

    TQImage image, source;
    source.Allocate(40, 30, false);
    source.Fill(0);
    // One row rises from 0 to 3900 over a zero background, so (0, 0) is a minimum and (39, 3) the
    // single maximum. They must still reach 1000 and 64000 despite the NaN parameter.
    for (int x = 0; x < 40; ++x) source.SetPixel(x, 3, 100.0f * x);
    image.Allocate(40, 30, false);
    ASSERT_TRUE(DDPFilterAndCalcStats(image, source, nan, 2, 50));
    EXPECT_EQ(image.Plane1().GetPixel(0, 0), 1000);
    EXPECT_EQ(image.Plane1().GetPixel(39, 3), 64000);
}
