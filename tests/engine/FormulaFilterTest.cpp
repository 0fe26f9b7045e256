/*
 * Runs text formulas over images with FormulaFilter and over selection masks with
 * MaskFormulaFilter, and compares the outcome pixel by pixel. The source pixels encode their plane
 * and position, so a formula that reads the wrong place gives a wrong number. The target normally
 * starts as a copy of the source; pixels that a mask, an error or a stop keeps from being computed
 * must then still hold the source's values. Both functions report through an error string, which
 * is empty on success. The thread count is a process-wide setting, so tests that depend on it hold
 * it through a scoped object.
 */
#include "engine/IPTransform.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {
// Forces the number of threads for the life of the object. The destructor sets 0, not the earlier
// value, so an inner object would also end the override of an outer one.
class TThreadCount {
public:
    explicit TThreadCount(int n) { SetThreadCountOverride(n); }
    ~TThreadCount() { SetThreadCountOverride(0); }
    // A copy would reset the override when destroyed, while the original is still in use.
    TThreadCount(const TThreadCount&) = delete;
    TThreadCount& operator=(const TThreadCount&) = delete;
};

// Pixel (x, y) of plane p holds p * 1000 + 10 * y + x.
void FillImage(TQImage& image, int width, int height, bool colour) {
    // Pixel (3, 4) of plane 2 holds 2043. Values are unique within a plane only up to a width of
    // 10; in wider images, such as the 97 x 61 one, different pixels share a value.
    image.Allocate(width, height, colour);
    for (int p = 1; p <= image.PlaneCount(); ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.Plane(p)->SetPixel(x, y, static_cast<float>(p * 1000 + 10 * y + x));
}

// Gives the target the source's size and number of planes before the pixels are copied.
void Copy(const TQImage& source, TQImage& target) {
    target.Allocate(source.GetWidth(), source.GetHeight(), source.IsColor());
    source.CopyPixelsTo(target);
}

// Every pixel of plane p of image is f(pixel of the source's plane p).
template <class F> void ExpectPlane(const TQImage& image, const TQImage& source, int p, F f) {
    // The comparison allows a few units in the last place, and a NaN fails it. A failed assertion
    // leaves only this helper; the calling test goes on.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            ASSERT_FLOAT_EQ(image.Plane(p)->GetPixel(x, y), f(source.Plane(p)->GetPixel(x, y), x, y))
                << "plane " << p << " at " << x << ", " << y;
}

TEST(FormulaFilter, ColourTexts) {
    TQImage source;
    FillImage(source, 6, 5, true);
    auto same = [](float v, int, int) { return v; };
    auto twice = [](float v, int, int) { return v * 2; };
    // The text lists red, green and blue, while the planes are stored green, red, blue. An empty
    // or absent part leaves its plane as it was, but a text without any colon applies to all
    // three.
    struct {
        const char* text;
        float (*red)(float, int, int), (*green)(float, int, int), (*blue)(float, int, int);
    } const cases[] = {
        {"v*2 : v : v/2", twice, same, [](float v, int, int) { return v / 2; }},
        {"v*2 :", twice, same, same},
        {"v*2 : : v", twice, same, same},
        {"v : 0", same, [](float, int, int) { return 0.0f; }, same},
        {"v*2", twice, twice, twice},
        {"  v  ", same, same, same},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TQImage target;
        Copy(source, target);
        // The old text shows that a successful run clears the string.
        std::string error = "old";
        FormulaFilter(target, source, c.text, error);
        EXPECT_EQ(error, "");
        ExpectPlane(target, source, 1, c.green);
        ExpectPlane(target, source, 2, c.red);
        ExpectPlane(target, source, 3, c.blue);
    }
}

TEST(FormulaFilter, MonochromeUsesTheMiddleFormula) {
    TQImage source, target;
    FillImage(source, 4, 3, false);
    Copy(source, target);
    std::string error;
    FormulaFilter(target, source, "1 : 2 : 3", error);
    EXPECT_EQ(error, "");
    ExpectPlane(target, source, 1, [](float, int, int) { return 2.0f; });
    // The target holds 2 everywhere by now; the expected result is twice the source, so v is read
    // from the source and not from the target.
    FormulaFilter(target, source, "v*2", error);
    ExpectPlane(target, source, 1, [](float v, int, int) { return v * 2; });
}

TEST(FormulaFilter, BindsPositionAndStatistics) {
    TQImage source, target;
    FillImage(source, 5, 7, false);
    Copy(source, target);
    // The target's statistics are all 9, so taking them from the wrong image would show. With the
    // source's, the bracket is 1 + 20 + 300 + 4000 + 50000 = 54321, and 100 times that is 5432100.
    source.Minimum = 1, source.Maximum = 2, source.Background = 3, source.DisplayLow = 4, source.DisplayHigh = 5;
    target.Minimum = target.Maximum = target.Background = target.DisplayLow = target.DisplayHigh = 9;
    std::string error;
    FormulaFilter(target, source, "x + 10*y + 100*(vmin + 10*vmax + 100*vbkg + 1000*vismin + 10000*vismax)", error);
    ExpectPlane(target, source, 1, [](float, int x, int y) { return static_cast<float>(x + 10 * y + 5432100); });
    // The 5 x 7 plane has its centre at (2, 3), and the sizes give 5007. The term m adds nothing,
    // as neither image has been given a mask.
    FormulaFilter(target, source, "1000*dimx + dimy + xc*xc + yc*yc + m", error);
    ExpectPlane(target, source, 1, [](float, int x, int y) { return 5007.0f + (x - 2) * (x - 2) + (y - 3) * (y - 3); });
    // The centre of an odd plane has radius and angle 0; the others take theirs.
    FormulaFilter(target, source, "r + 100*a", error);
    ExpectPlane(target, source, 1, [](float, int x, int y) {
        const float xc = x - 2.0f, yc = y - 3.0f;
        return static_cast<float>(std::sqrt(xc * xc + yc * yc) + 100.0 * std::atan2(yc, xc));
    });
    EXPECT_EQ(target.Plane1().GetPixel(2, 3), 0);
    // Reads outside the plane give 0: v(-5, -5) adds nothing, and the top row, y = 6, asks for row
    // 7 and becomes 0.
    FormulaFilter(target, source, "v(x, y + 1) + v(-5, -5) + m(x, y)", error);
    ExpectPlane(target, source, 1,
                [&](float, int x, int y) { return y < 6 ? source.Plane1().GetPixel(x, y + 1) * 1.0f : 0.0f; });
}

TEST(FormulaFilter, OnlyTheSelectionChanges) {
    TQImage source, target;
    FillImage(source, 8, 6, false);
    Copy(source, target);
    TQMask& mask = target.GetMask();
    mask.Allocate();
    for (int y = 1; y <= 3; ++y)
        for (int x = 2; x <= 4; ++x) mask.SetValue(x, y, 65535);
    // The hole lies inside the mask's bounds, so a filter that went by the bounds alone would
    // change this pixel too.
    mask.SetValue(3, 2, 0);
    mask.UpdateBounds();
    std::string error;
    FormulaFilter(target, source, "v*2", error);
    ExpectPlane(target, source, 1, [&](float v, int x, int y) { return mask.GetValue(x, y) ? v * 2 : v; });
}

TEST(FormulaFilter, SyntaxErrorLeavesTheImageAlone) {
    TQImage source, target;
    FillImage(source, 4, 4, true);
    Copy(source, target);
    // Red is set to -1, so a computed red plane and even a restored one could be told from an
    // untouched one.
    target.RedPlane().Fill(-1);
    std::string error;
    // The green formula fails first, so red is not computed either.
    FormulaFilter(target, source, "v*2 : w : v*2", error);
    EXPECT_EQ(error, "Syntax");
    ExpectPlane(target, source, 1, [](float v, int, int) { return v; });
    EXPECT_EQ(target.RedPlane().GetPixel(1, 1), -1);
    ExpectPlane(target, source, 3, [](float v, int, int) { return v; });
}

TEST(FormulaFilter, StopKeepsTheRowsDone) {
    // With one worker the rows are done in order, which makes the place of the stop predictable.
    TThreadCount one(1);
    TQImage source, target;
    FillImage(source, 4, 10, false);
    Copy(source, target);
    // The worker's first call, then one per row: the third row's answer stops it.
    int calls = 0;
    bool finished = false;
    // Calls 1 to 3 answer true: the opening call and those of rows 0 and 1. Call 4 comes once row
    // 2 is done and answers false, so three rows stay computed. The closing call, total 1 at
    // position 1, must arrive even after a stop.
    TScopedProgressHandler progress([&](int total, int position, int, int) {
        if (total == 1 && position == 1) finished = true;
        return ++calls <= 3 || finished;
    });
    std::string error;
    FormulaFilter(target, source, "v*2", error);
    EXPECT_EQ(error, "Stop");
    EXPECT_TRUE(finished);
    ExpectPlane(target, source, 1, [](float v, int, int y) { return y < 3 ? v * 2 : v; });
}

TEST(FormulaFilter, ThreadCountDoesNotChangeTheResult) {
    TQImage source;
    // 61 rows do not divide evenly among 8 threads, so the shares differ in size. The results must
    // be exactly equal, without tolerance.
    FillImage(source, 97, 61, true);
    const char* formula = "sin(x*0.1)*v + sqrt(abs(yc)) - r*a + v(x + 0.5, y - 0.25) : if(v > 3000, v % 7, -v) : x*y";
    TQImage one, eight;
    Copy(source, one);
    Copy(source, eight);
    std::string error;
    {
        TThreadCount threads(1);
        FormulaFilter(one, source, formula, error);
    }
    {
        TThreadCount threads(8);
        FormulaFilter(eight, source, formula, error);
    }
    EXPECT_EQ(error, "");
    for (int p = 1; p <= 3; ++p)
        for (int y = 0; y < source.GetHeight(); ++y)
            for (int x = 0; x < source.GetWidth(); ++x)
                ASSERT_EQ(one.Plane(p)->GetPixel(x, y), eight.Plane(p)->GetPixel(x, y)) << p << " " << x << " " << y;

    TThreadCount threads(8);
    TQImage random;
    Copy(source, random);
    // Random values are checked only for their range, from 0 up to but not including 1, and for
    // not being all the same.
    FormulaFilter(random, source, "rnd(1)", error);
    float low = 1, high = 0;
    for (int y = 0; y < source.GetHeight(); ++y)
        for (int x = 0; x < source.GetWidth(); ++x) {
            low = std::min(low, random.Plane1().GetPixel(x, y));
            high = std::max(high, random.Plane1().GetPixel(x, y));
        }
    EXPECT_GE(low, 0);
    EXPECT_LT(high, 1);
    EXPECT_LT(low, high);
}

TEST(MaskFormulaFilter, LevelsOfTheNewMask) {
    TQImage image;
    FillImage(image, 31, 31, true);
    TQMask previous, mask;
    previous.SetSize(31, 31);
    previous.Allocate();
    previous.SetValue(4, 5, 1000);
    mask.SetSize(31, 31);
    // The result is limited to 0..1, scaled by 65535 and rounded: 0.5 gives 32767.5, stored as
    // 32768, and 0/0 gives 0. Plain m is a fraction but m(x, y) is the raw level, so at (4, 5) the
    // sum is 1000/65535 + 1000/65535, which is level 2000. In the circle, (24, 15) has 81 and is
    // in, while (25, 15) has exactly 100 and is out.
    struct {
        const char* formula;
        int at155, at255, at2415, at2515, at45;
    } const cases[] = {
        {"1", 65535, 65535, 65535, 65535, 65535},
        {"xc*xc + yc*yc < 100", 65535, 0, 65535, 0, 0},
        {"2", 65535, 65535, 65535, 65535, 65535},
        {"-1", 0, 0, 0, 0, 0},
        {"0.5", 32768, 32768, 32768, 32768, 32768},
        {"0/0", 0, 0, 0, 0, 0},
        {"m + m(x, y)/65535", 0, 0, 0, 0, 2000},
        // v is the first plane, green: 1000 + 10 y + x.
        {"(v - 1000)/65535", 165, 175, 174, 265, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        std::string error = "old";
        MaskFormulaFilter(mask, previous, image, error, c.formula);
        EXPECT_EQ(error, "");
        EXPECT_EQ(mask.GetValue(15, 15), c.at155);
        EXPECT_EQ(mask.GetValue(25, 15), c.at255);
        EXPECT_EQ(mask.GetValue(24, 15), c.at2415);
        EXPECT_EQ(mask.GetValue(15, 25), c.at2515);
        EXPECT_EQ(mask.GetValue(4, 5), c.at45);
    }
    std::string error;
    MaskFormulaFilter(mask, previous, image, error, "xc*xc + yc*yc < 100");
    // The bounds are brought up to date before they are read. They are inclusive: 15 - 9 = 6 and
    // 15 + 9 = 24.
    mask.EnsureBounds();
    EXPECT_EQ(mask.Bounds().Left, 6);
    EXPECT_EQ(mask.Bounds().Right, 24);
    EXPECT_EQ(mask.Bounds().Bottom, 6);
    EXPECT_EQ(mask.Bounds().Top, 24);

    // After a syntax error the mask still holds the circle of the previous call, set at the centre
    // and 0 in the corner.
    MaskFormulaFilter(mask, previous, image, error, "1 +");
    EXPECT_EQ(error, "Syntax");
    EXPECT_EQ(mask.GetValue(15, 15), 65535);
    EXPECT_EQ(mask.GetValue(0, 0), 0);
}

TEST(MaskFormulaFilter, PreviousMaskWithoutData) {
    TQImage image;
    FillImage(image, 5, 4, false);
    TQMask previous, mask;
    mask.SetSize(5, 4);
    std::string error;
    MaskFormulaFilter(mask, previous, image, error, "0.25 + m + m(2, 2)");
    EXPECT_EQ(error, "");
    EXPECT_EQ(mask.GetValue(3, 3), 16384);
}
} // namespace
