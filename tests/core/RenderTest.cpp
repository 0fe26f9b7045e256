/*
 * Checks that display values turn into the right pixels and that the fast ways of doing so agree
 * with the plain one. The first tests call the row functions directly through a TRenderJob, which
 * carries input planes, levels, scale, table and output; the later ones render whole images to
 * bitmaps, thumbnails, icons and sampled views. A value becomes a step between its low and high
 * level, the step picks a table entry, and a palette may recolour that. Switches for vector code
 * and threads are global, so tests that change them hold a TSwitchGuard.
 */
#include "core/ImaColor.h"
#include "core/ImaRender.h"
#include "core/ImaReaders.h"
#include "core/ImaRenderSampled.h"
#include "core/LibBitmap.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct TRange {
    float low, high;
};

// Values that sit on or near every boundary of the level rule, then a spread of ordinary ones.
std::vector<float> AwkwardValues(TRange r, int count) {
    // These twelve fixed values come first, so even a short plane holds the special cases.
    std::vector<float> v = {kNaN,
                            -kNaN,
                            kInf,
                            -kInf,
                            r.low,
                            r.high,
                            std::nextafter(r.low, kInf),
                            std::nextafter(r.high, -kInf),
                            std::numeric_limits<float>::denorm_min(),
                            -0.0f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max()};
    uint32_t seed = 12345;
    // Taken as double because the span can exceed the largest float: -1e38 to 3e38 is 4e38.
    const double span = static_cast<double>(r.high) - r.low;
    while (static_cast<int>(v.size()) < count) {
        // Stretches a draw between 0 and 1 to -0.2..1.2, so that values fall a fifth of the span
        // beyond both levels: for 0..4095 from -819 to about 4914. For an infinite level the span
        // is replaced by 1e30, since infinity minus infinity would give NaN for most draws.
        const double f = (LcgRandom(1 << 30, seed) / double(1 << 30)) * 1.4 - 0.2;
        v.push_back(static_cast<float>(r.low + f * (std::isfinite(span) ? span : 1e30)));
    }
    return v;
}

// A table whose every entry differs from its neighbours, so a wrong step always shows.
std::vector<uint8_t> StepTables() {
    // Three banks lie one after the other, one for each channel. The term bank * 11 makes the same
    // step differ between them: step 1 gives 38, 49 and 60. A function that reads the wrong bank
    // is therefore noticed.
    std::vector<uint8_t> t(3 * kVisuLutSize + 16);
    for (int bank = 0; bank < 3; ++bank)
        for (int i = 0; i < kVisuLutSize; ++i) t[bank * kVisuLutSize + i] = static_cast<uint8_t>((i * 37 + bank * 11) % 251 + 1);
    // The first step is black and the last one full in each bank; the checks for NaN and the
    // infinities count on these two values.
    for (int bank = 0; bank < 3; ++bank) {
        t[bank * kVisuLutSize] = 0;
        t[bank * kVisuLutSize + kVisuLutLast] = 255;
    }
    return t;
}

std::vector<uint32_t> GreyPalette() {
    std::vector<uint32_t> p(256);
    // The three channels differ within each entry, 0xFF0055 for level 0 for example, so swapped
    // channels show up as well as a wrong index.
    for (int i = 0; i < 256; ++i) p[i] = 0x10000u * (255 - i) + 0x100u * i + (i ^ 0x55);
    return p;
}

// Besides ordinary ranges: equal levels, small and huge, which leave no span to divide by; an
// infinite low level; a span too large for a float; and a low level above the high one.
const TRange kRanges[] = {
    {0, 4095}, {-10, 10}, {0, 0.001f}, {100, 100}, {1e10f, 1e10f}, {-kInf, 50}, {-1e38f, 3e38f}, {5, 4},
};

TRenderJob MakeJob(TRange r, int count, const float* red, const float* green, const float* blue, const uint8_t* table,
                   const uint32_t* palette, uint32_t* output) {
    TRenderJob job;
    job.Count = count;
    job.Low = r.low;
    job.High = r.high;
    // The scale belongs to exactly these two levels, so whoever changes Low or High of a job must
    // calculate it again.
    CalcVisuScale(job.Scale, job.Low, job.High);
    job.Red = red;
    job.Green = green;
    job.Blue = blue;
    job.Table = table;
    job.Palette = palette;
    job.Output = output;
    return job;
}

} // namespace

TEST(RenderRows, LevelRuleForSpecialValues) {
    // The step is the position between the levels, rounded to the nearest of 0..4095: 5 in 0..10
    // gives 2047.5 and so 2048. NaN counts as the lowest value. With an infinite low level, finite
    // values get step 0.
    const struct {
        float v, low, high;
        int step;
    } cases[] = {
        {kNaN, 0, 10, 0},      {kInf, 0, 10, kVisuLutLast}, {-kInf, 0, 10, 0}, {0, 0, 10, 0},
        {10, 0, 10, kVisuLutLast}, {5, 0, 10, 2048},        {16, 0, 4095, 16},  {7, -kInf, 10, 0},
    };
    for (const auto& c : cases) {
        float scale, low = c.low, high = c.high;
        CalcVisuScale(scale, low, high);
        EXPECT_EQ(DisplayStep(c.v, low, high, scale), c.step) << c.v << " in " << c.low << ".." << c.high;
    }
}

TEST(RenderRows, VectorAndScalarPathsAgreeBitForBit) {
    const std::vector<uint8_t> tables = StepTables();
    const std::vector<uint32_t> palette = GreyPalette();
    const int count = 1003; // not a multiple of four
    for (const TRange& r : kRanges) {
        const std::vector<float> g = AwkwardValues(r, count);
        std::vector<float> red(g.rbegin(), g.rend()), blue(g);
        // Reversing red and rotating blue puts different values into one pixel. Pixel 0 has NaN in
        // green and the high level in blue, so a special value in one channel must not disturb its
        // neighbours.
        std::rotate(blue.begin(), blue.begin() + 5, blue.end());
        std::vector<uint32_t> scalar(count), vector(count);
        // An ASSERT in a lambda leaves only the lambda. The first wrong pixel of a path is
        // reported, and the test goes on with the next path.
        auto compare = [&](const char* what) {
            for (int i = 0; i < count; ++i) ASSERT_EQ(vector[i], scalar[i]) << what << " pixel " << i << " range " << r.low;
        };
        TRenderJob a = MakeJob(r, count, red.data(), g.data(), blue.data(), tables.data(), palette.data(), scalar.data());
        TRenderJob b = MakeJob(r, count, red.data(), g.data(), blue.data(), tables.data(), palette.data(), vector.data());

        RenderMonoRows(a, false);
        RenderMonoRowsSSE(b);
        compare("grey");
        RenderMonoRows(a, true);
        RenderMonoRowsSSEPal(b);
        compare("palette");
        // These functions use instructions that not all processors have; calling them without this
        // check would stop the program there.
        if (__builtin_cpu_supports("avx2")) {
            for (bool usePalette : {false, true}) {
                RenderMonoRows(a, usePalette);
                // The buffer still holds the pixels of an earlier path. Overwriting them ensures
                // that pixels the function fails to write do not pass by accident.
                std::fill(vector.begin(), vector.end(), 0xDEADBEEFu);
                (usePalette ? RenderMonoRowsAVX2Pal : RenderMonoRowsAVX2)(b);
                compare(usePalette ? "palette, eight at a time" : "grey, eight at a time");
            }
        }
        RenderColorRows(a, false);
        RenderColorRowsSSE(b);
        compare("colour");
        EXPECT_EQ(b.Done, 1);
        RenderColorRows(a, true);
        RenderColorRowsSSEInv(b);
        compare("negative");

        // Red and blue get levels of their own, while green stays with Low and High. For 0..4095
        // red runs from 1 to 8190 and blue from -3 to 4095, so a channel that used another's
        // levels would give other pixels.
        for (TRenderJob* job : {&a, &b}) {
            job->LowRed = r.low + 1;
            job->HighRed = r.high * 2;
            CalcVisuScale(job->ScaleRed, job->LowRed, job->HighRed);
            job->LowBlue = r.low - 3;
            job->HighBlue = r.high;
            CalcVisuScale(job->ScaleBlue, job->LowBlue, job->HighBlue);
        }
        RenderRGBLevelsRows(a);
        RenderRGBLevelsRowsSSE(b);
        compare("levels");
    }
}

TEST(RenderRows, NaNAndInfinitiesOnEveryPath) {
    const std::vector<uint8_t> tables = StepTables();
    const std::vector<uint32_t> palette = GreyPalette();
    // Two equal groups of four, so that code working on four pixels at a time meets the special
    // values in its second round as well as in its first.
    const float values[8] = {kNaN, kInf, -kInf, 5, kNaN, kInf, -kInf, 5};
    uint32_t out[8];
    TRenderJob job = MakeJob({0, 10}, 8, values, values, values, tables.data(), palette.data(), out);
    const uint8_t mid = tables[2048];
    // The plus sign turns each lambda into a plain function pointer. Without it the two would have
    // different types and could not share one list.
    for (auto render : {+[](TRenderJob& j) { RenderMonoRows(j, false); }, +[](TRenderJob& j) { RenderMonoRowsSSE(j); }}) {
        render(job);
        for (int k : {0, 4}) {
            EXPECT_EQ(out[k], 0u);
            EXPECT_EQ(out[k + 1], 0xFFFFFFu);
            EXPECT_EQ(out[k + 2], 0u);
            EXPECT_EQ(out[k + 3], mid * 0x010101u);
        }
    }
    for (auto render : {+[](TRenderJob& j) { RenderMonoRows(j, true); }, +[](TRenderJob& j) { RenderMonoRowsSSEPal(j); }}) {
        render(job);
        // NaN goes through step 0 and table value 0 to the first palette colour, and infinity
        // through the last step and 255 to the last colour.
        EXPECT_EQ(out[4], palette[0]);
        EXPECT_EQ(out[5], palette[255]);
    }
    for (auto render : {+[](TRenderJob& j) { RenderColorRows(j, false); }, +[](TRenderJob& j) { RenderColorRowsSSE(j); }}) {
        render(job);
        EXPECT_EQ(out[4], 0u);
        EXPECT_EQ(out[5], 0xFFFFFFu);
        EXPECT_EQ(out[6], 0u);
    }
}

TEST(RenderRows, OddCountSplitsIntoTwoHalves) {
    float plane[7] = {};
    uint32_t out[7];
    TRenderJob job;
    job.Count = 7;
    job.Green = plane;
    job.Output = out;
    // Copied before the first half is cut: SecondHalfRenderJob needs the full count of 7 to find
    // its start at 3 and its length of 4.
    TRenderJob second = job;
    HalveRenderJob(job);
    SecondHalfRenderJob(second);
    EXPECT_EQ(job.Count, 3);
    EXPECT_EQ(second.Count, 4);
    EXPECT_EQ(second.Green, plane + 3);
    EXPECT_EQ(second.Output, out + 3);
    // A channel that is not set must stay null. Moved on by three elements it would look like a
    // valid plane.
    EXPECT_EQ(second.Red, nullptr);
}

TEST(RenderRows, SplitRenderingGivesTheSamePixels) {
    const std::vector<uint8_t> tables = StepTables();
    const TRange r{-10, 10};
    // Odd, so the two parts differ in length and a pixel lost or done twice at the seam would
    // show.
    const int count = 10001;
    const std::vector<float> g = AwkwardValues(r, count);
    std::vector<float> red(g.rbegin(), g.rend());
    std::vector<uint32_t> whole(count), split(count);
    TRenderJob a = MakeJob(r, count, red.data(), g.data(), g.data(), tables.data(), nullptr, whole.data());
    TRenderJob b = MakeJob(r, count, red.data(), g.data(), g.data(), tables.data(), nullptr, split.data());
    RunRenderJob(a, false, RenderColorRowsSSEInv);
    RunRenderJob(b, true, RenderColorRowsSSEInv);
    EXPECT_EQ(whole, split);
    EXPECT_EQ(b.Done, 1);
}

TEST(RenderRows, AddRGBKeepsEachChannelToAByte) {
    // Each channel stops at 0 or 255 by itself. In the third case 0x10 - 30 stops at 0, while 0x20
    // - 30 leaves 2 and 0x30 - 30 leaves 0x12. In the last one 300 fills blue without a carry into
    // green.
    const struct {
        uint32_t colour;
        int dr, dg, db;
        uint32_t result;
    } cases[] = {
        {0x8C9C8C, 40, 40, 40, 0xB4C4B4}, {0xF0F0F0, 50, 50, 50, 0xFFFFFF}, {0x102030, -30, -30, -30, 0x000212},
        {0x000000, 0, 0, 300, 0x0000FF},
    };
    for (const auto& c : cases) {
        uint32_t colour = c.colour;
        AddRGB(colour, c.dr, c.dg, c.db);
        EXPECT_EQ(colour, c.result);
    }
    int v = -4;
    ClampByte(v);
    EXPECT_EQ(v, 0);
    v = 256;
    ClampByte(v);
    EXPECT_EQ(v, 255);
}

// ---- Whole images ----

namespace {

// Linear display over 0..4095: a value of 16 n shows as level n.
void LinearSteps(TQImage& image) { image.SetVisu(dtLinear, 0, 4095); }

uint32_t Grey(uint32_t level) { return level * 0x010101u; }

// Restores the processor switches a test changes.
struct TSwitchGuard {
    // Sets fixed values and not the earlier ones: both permits on and no thread override. As a
    // destructor it also runs when an ASSERT ends the test early.
    ~TSwitchGuard() {
        SetPermitSSE(true);
        SetPermitMT(true);
        SetThreadCountOverride(0);
    }
};

// Values of every kind, NaN and infinities included, in a recognisable pattern.
void FillAwkward(TBWImage& plane, int seedOffset) {
    // 997 is prime, so stepping by 7 visits each value once before the pattern repeats. The offset
    // differs from plane to plane, which gives a pixel different values in its channels.
    const std::vector<float> values = AwkwardValues({-500, 5000}, 997);
    for (int64_t i = 0; i < plane.Count(); ++i) plane.Data()[i] = values[(i * 7 + seedOffset) % values.size()];
}

} // namespace

TEST(RenderImage, MonochromeRowZeroIsTheBottomRow) {
    TQImage image;
    image.Allocate(4, 3, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) image.SetPixel(x, y, 16.0f * (x + 10 * y));
    LinearSteps(image);
    TBitmap bitmap(4, 3);
    image.RenderToBitmap(bitmap);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.GetPixel(x, y), Grey(x + 10 * y)) << x << "," << y;
    // ScanLine counts from the top, unlike GetPixel. Its first line is image row 2, where x = 3
    // holds level 3 + 10 * 2 = 23.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(bitmap.ScanLine(0))[3], Grey(23));
}

TEST(RenderImage, ColourChannelsAndTheNegative) {
    TQImage image;
    image.Allocate(3, 2, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.SetPixelRGB(x, y, 16.0f * (100 + x), 16.0f * (10 * y), 16.0f * 200);
    LinearSteps(image);
    TBitmap bitmap(3, 2);
    image.RenderToBitmap(bitmap);
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0x6400C8u);
    EXPECT_EQ(bitmap.GetPixel(2, 1), 0x660AC8u);
    // Palette 1 is the negative: each channel becomes 255 minus its level.
    image.SetPalette(1, 0);
    image.RenderToBitmap(bitmap);
    EXPECT_EQ(bitmap.GetPixel(2, 1), 0xFFFFFF - 0x660AC8u);
    image.SetPalette(2, 0); // only the negative changes a colour image
    image.RenderToBitmap(bitmap);
    EXPECT_EQ(bitmap.GetPixel(2, 1), 0x660AC8u);
}

TEST(RenderImage, MonochromePalettes) {
    TQImage image;
    image.Allocate(2, 1, false);
    image.SetPixel(0, 0, 16 * 30);
    // Level 85 is a third of the way up, where palette 2 shows pure red. The pixel with level 30
    // tests the negative: 255 - 30 = 225.
    image.SetPixel(1, 0, 16 * 85);
    LinearSteps(image);
    TBitmap bitmap(2, 1);
    image.SetPalette(1, 0);
    image.RenderToBitmap(bitmap);
    EXPECT_EQ(bitmap.GetPixel(0, 0), Grey(225));
    image.SetPalette(2, 0);
    image.RenderToBitmap(bitmap);
    EXPECT_EQ(bitmap.GetPixel(1, 0), 0xFF0000u);
}

TEST(RenderImage, OtherBitmapsAreLeftUntouched) {
    TQImage image;
    image.Allocate(8, 6, false);
    image.Fill(4095);
    LinearSteps(image);
    // One bitmap is too narrow, one too high and one has another pixel format. The image is white
    // throughout, so a single pixel drawn would be seen at (1, 0), which must stay 0.
    for (TBitmap bitmap : {TBitmap(7, 6), TBitmap(8, 7), TBitmap(8, 6, TPixelFormat::pf24bit)}) {
        bitmap.SetPixel(0, 0, 0x123456);
        image.RenderToBitmap(bitmap);
        EXPECT_EQ(bitmap.GetPixel(0, 0), 0x123456u);
        EXPECT_EQ(bitmap.GetPixel(1, 0), 0u);
    }
}

TEST(RenderImage, EqualLevelsSplitAtTheLevel) {
    TQImage image;
    image.Allocate(4, 1, false);
    const float values[4] = {99, 100, 101, 1e6f};
    for (int x = 0; x < 4; ++x) image.SetPixel(x, 0, values[x]);
    // Equal levels leave no range to spread over the steps, so the display becomes a threshold:
    // values up to and including 100 are black, those above are white.
    image.SetVisu(dtLinear, 100, 100);
    TBitmap bitmap(4, 1);
    image.RenderToBitmap(bitmap);
    const uint32_t expected[4] = {0, 0, 0xFFFFFF, 0xFFFFFF};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.GetPixel(x, 0), expected[x]) << x;
}

TEST(RenderImage, NaNAndInfinitiesOnTheSmallAndTheLargePath) {
    TSwitchGuard guard;
    // The widths give 1000 and 80000 pixels, one image for the small path and one for the large.
    // The specials must look the same in both.
    for (int width : {5, 400}) {
        TQImage image;
        image.Allocate(width, 200, true);
        for (int p = 1; p <= 3; ++p) image.Plane(p)->Fill(2000);
        for (int p = 1; p <= 3; ++p) {
            image.Plane(p)->SetPixel(1, 3, kNaN);
            image.Plane(p)->SetPixel(2, 3, kInf);
            image.Plane(p)->SetPixel(3, 3, -kInf);
        }
        image.SetVisu(dtLinear, 0, 4095);
        TBitmap bitmap(width, 200);
        image.RenderToBitmap(bitmap);
        EXPECT_EQ(bitmap.GetPixel(1, 3), 0u) << width;
        EXPECT_EQ(bitmap.GetPixel(2, 3), 0xFFFFFFu) << width;
        EXPECT_EQ(bitmap.GetPixel(3, 3), 0u) << width;
        // An ordinary neighbour of the specials keeps its level, 2000 / 16 = 125 = 0x7D.
        EXPECT_EQ(bitmap.GetPixel(0, 3), 0x7D7D7Du) << width;
    }
}

TEST(RenderImage, VectorPathGivesTheScalarPixels) {
    TSwitchGuard guard;
    for (bool colour : {false, true})
        for (int palette : {0, 1, 4}) {
            TQImage image;
            image.Allocate(401, 203, colour); // odd count, large enough for the vector path
            for (int p = 1; p <= image.PlaneCount(); ++p) FillAwkward(*image.Plane(p), p * 101);
            image.SetVisu(-7, -100, 4000);
            image.SetPalette(palette, 0);
            // If the image counted as small, the permit would make no difference, and comparing
            // the two renderings would prove nothing.
            ASSERT_TRUE(image.IsLargeImage());
            TBitmap scalar(401, 203), vector(401, 203);
            SetPermitSSE(false);
            image.RenderToBitmap(scalar);
            SetPermitSSE(true);
            image.RenderToBitmap(vector);
            ASSERT_EQ(std::memcmp(scalar.Bits(), vector.Bits(), scalar.SizeBytes()), 0) << colour << " " << palette;
        }
}

TEST(RenderImage, SecondThreadGivesTheSamePixels) {
    TSwitchGuard guard;
    TQImage image;
    image.Allocate(1000, 2000, true);
    for (int p = 1; p <= 3; ++p) FillAwkward(*image.Plane(p), p * 37);
    image.SetVisu(5, 0, 3000);
    TBitmap one(1000, 2000), two(1000, 2000);
    SetPermitMT(false);
    image.RenderToBitmap(one);
    SetPermitMT(true);
    // Makes sure that the second rendering really qualifies for threads; otherwise the same path
    // would be compared with itself.
    ASSERT_TRUE(image.UseThreads());
    image.RenderToBitmap(two);
    EXPECT_EQ(std::memcmp(one.Bits(), two.Bits(), one.SizeBytes()), 0);
}

TEST(RenderImage, PerChannelLevels) {
    TSwitchGuard guard;
    // The banks stand in the order green, red, blue, not in the order of the colour's bytes. Three
    // quite different curves show whether each channel finds its own.
    std::vector<uint8_t> banks(3 * kVisuLutSize);
    for (int i = 0; i < kVisuLutSize; ++i) {
        banks[i] = static_cast<uint8_t>(i / 16);                            // green: linear
        banks[kVisuLutSize + i] = static_cast<uint8_t>(255 - i / 16);       // red: inverted
        banks[2 * kVisuLutSize + i] = static_cast<uint8_t>(i < 2048 ? 0 : 255); // blue: threshold
    }
    // Red is inverted only between its ends: step 0 is set back to 0 and the last step to 255, as
    // in StepTables.
    banks[kVisuLutSize] = 0;
    banks[2 * kVisuLutSize - 1] = 255;
    TQImage image;
    image.Allocate(300, 300, true);
    image.Fill(50);
    image.SetPixelRGB(7, 5, 25, 75, 60);
    std::vector<uint32_t> scalar(image.GetPixelCount()), vector(image.GetPixelCount());
    SetPermitSSE(false);
    image.RenderRGBLevels(scalar.data(), banks.data(), 0, 100, 0, 100, 50, 70);
    // red 25 -> step 1024 -> 255 - 64; green 75 -> step 3071 -> 191; blue 60 -> step 2048 -> 255
    EXPECT_EQ(scalar[5 * 300 + 7], 0xBFBFFFu);
    EXPECT_EQ(scalar[0], 0x7F8000u); // 50 -> step 2048 on red and green, at low on blue
    SetPermitSSE(true);
    image.RenderRGBLevels(vector.data(), banks.data(), 0, 100, 0, 100, 50, 70);
    EXPECT_EQ(scalar, vector);
}

TEST(RenderImage, ThumbnailKeepsTheAspect) {
    TQImage image;
    image.Allocate(1000, 10, false);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 1000; ++x) image.SetPixel(x, y, 4.0f * x);
    LinearSteps(image);
    // Has no size yet; RenderThumbnail gives it one. The longer side becomes 100 and the height 10
    // * 100 / 1000 = 1. The second image then resizes the same bitmap.
    TBitmap bitmap;
    image.RenderThumbnail(bitmap, 100);
    ASSERT_EQ(bitmap.Width(), 100);
    ASSERT_EQ(bitmap.Height(), 1);
    EXPECT_EQ(bitmap.Format(), TPixelFormat::pf32bit);
    // Thumbnail pixel 50 is the mean around image column 500: 2000 shows as level 125.
    EXPECT_EQ(bitmap.GetPixel(50, 0), Grey(125));

    TQImage tall;
    tall.Allocate(30, 200, true);
    tall.Fill(4095);
    LinearSteps(tall);
    tall.RenderThumbnail(bitmap, 50);
    // 30 * 50 / 200 = 7.5 loses its fraction.
    EXPECT_EQ(bitmap.Width(), 7);
    EXPECT_EQ(bitmap.Height(), 50);
    EXPECT_EQ(bitmap.GetPixel(6, 49), 0xFFFFFFu);
}

TEST(RenderImage, IconOfOnePixel) {
    TQImage image;
    image.Allocate(1, 1, false);
    image.Fill(100);
    // With levels 0..255 a value is shown as the grey level of the same number, so the fill of 100
    // is level 100.
    image.SetVisu(dtLinear, 0, 255);
    TBitmap icon(16, 16);
    image.RenderIcon(icon);
    // Level 100 brightened by 40; the bevel brightens the top row and left column by 50 and darkens
    // the bottom row and right column by 30; the bottom-left pixel is the transparent colour.
    EXPECT_EQ(icon.GetPixel(5, 5), 0x8C8C8Cu);
    EXPECT_EQ(icon.GetPixel(8, 15), 0xBEBEBEu);
    EXPECT_EQ(icon.GetPixel(0, 8), 0xBEBEBEu);
    EXPECT_EQ(icon.GetPixel(8, 0), 0x6E6E6Eu);
    EXPECT_EQ(icon.GetPixel(15, 8), 0x6E6E6Eu);
    // In the corners both edges of the bevel add up, starting from 140: 240 at the top left, 140 +
    // 50 - 30 = 160 at the top right and 140 - 60 = 80 at the bottom right.
    EXPECT_EQ(icon.GetPixel(0, 15), 0xF0F0F0u);
    EXPECT_EQ(icon.GetPixel(15, 15), 0xA0A0A0u);
    EXPECT_EQ(icon.GetPixel(15, 0), 0x505050u);
    EXPECT_EQ(icon.GetPixel(0, 0), 0x8C9C8Cu);
}

TEST(RenderImage, IconBackgroundAroundAWideImage) {
    TQImage image;
    // Four times as wide as high, the image fills only 4 of the 16 rows in the middle. The rows
    // above and below take the transparent colour, and the bevel does not change it, even in the
    // top row.
    image.Allocate(64, 16, false);
    image.Fill(0);
    image.SetVisu(dtLinear, 0, 255);
    TBitmap icon(16, 16);
    image.RenderIcon(icon);
    EXPECT_EQ(icon.GetPixel(8, 15), 0x8C9C8Cu);
    EXPECT_EQ(icon.GetPixel(8, 1), 0x8C9C8Cu);
    EXPECT_EQ(icon.GetPixel(8, 7), 0x282828u); // black + 40 inside
    // RenderIcon leaves a bitmap of another size than 16 x 16 as it was.
    TBitmap wrong(15, 16);
    image.RenderIcon(wrong);
    EXPECT_EQ(wrong.GetPixel(8, 7), 0u);
}

TEST(RenderImage, EveryThreadCountGivesThePixelsOfOne) {
    TSwitchGuard guard;
    for (bool colour : {false, true})
        for (int palette : {0, 1, 4})
            for (bool sse : {false, true}) {
                TQImage image;
                // 1001 x 2003 is an odd number of pixels, in an odd number of rows, so neither 2
                // nor 8 threads can share them evenly and the seams fall at uneven places.
                image.Allocate(1001, 2003, colour);
                for (int p = 1; p <= image.PlaneCount(); ++p) FillAwkward(*image.Plane(p), p * 53);
                image.SetVisu(-7, -100, 4000);
                image.SetPalette(palette, 0);
                ASSERT_TRUE(image.UseThreads());
                SetPermitSSE(sse);
                TBitmap one(1001, 2003);
                SetThreadCountOverride(1);
                image.RenderToBitmap(one);
                for (int threads : {2, 8}) {
                    TBitmap many(1001, 2003);
                    SetThreadCountOverride(threads);
                    image.RenderToBitmap(many);
                    EXPECT_EQ(std::memcmp(one.Bits(), many.Bits(), one.SizeBytes()), 0)
                        << colour << " " << palette << " " << sse << " " << threads;
                }
            }
}

// A view's pixels rendered from scattered samples are the full rendering's pixels at those samples,
// for every colour mode and palette, on the vector and the scalar path.
TEST(RenderSampledView, GivesTheFullRenderingAtTheSampledPixels) {
    TSwitchGuard guard;
    TSampleGrid grid;
    // Unsorted and with a repeated column, including the first column and the last, 400, so the
    // renderer cannot count on neighbouring samples.
    grid.Columns = {400, 0, 0, 7, 200, 399, 13, 1, 2, 3, 4};
    // 37 and 203 have no common factor, so the first 203 entries visit each row once in mixed
    // order; the remaining 97 repeat some of them.
    for (int r = 0; r < 300; ++r) grid.Rows.push_back((r * 37) % 203);
    const size_t width = grid.Columns.size();
    for (const bool colour : {false, true})
        for (const int palette : {0, 1, 4})
            for (const bool vector : {false, true}) {
                TQImage image;
                image.Allocate(401, 203, colour);
                for (int p = 1; p <= image.PlaneCount(); ++p) FillAwkward(*image.Plane(p), p * 101);
                image.SetVisu(-7, -100, 4000);
                image.SetPalette(palette, 0);
                TBitmap full(401, 203);
                image.RenderToBitmap(full);
                SetPermitSSE(vector);
                // Each output row is three pixels longer than the view. The marker value in that
                // space shows whether a row is written past its end.
                std::vector<uint32_t> shown(grid.Rows.size() * (width + 3), 0xDEADBEEF);
                RenderSampledView(image, grid, shown.data(), static_cast<std::ptrdiff_t>(width + 3));
                int wrong = 0;
                for (size_t r = 0; r < grid.Rows.size(); ++r) {
                    for (size_t c = 0; c < width; ++c)
                        wrong += shown[r * (width + 3) + c] != full.GetPixel(grid.Columns[c], grid.Rows[r]);
                    // The stride's padding is left alone.
                    wrong += shown[r * (width + 3) + width] != 0xDEADBEEF;
                }
                EXPECT_EQ(wrong, 0) << "colour " << colour << " palette " << palette << " vector " << vector;
                SetPermitSSE(true);
            }
}

TEST(RenderSampledView, ASmoothedViewShowsTheMeanOfItsFourSamplesRowPairsFirst) {
    TQImage image;
    image.Allocate(3, 2, true);
    // Red levels 10, 20, 31, 41 around the shown pixel; green and blue level ones.
    image.SetPixelRGB(0, 0, 16 * 10, 16 * 100, 16 * 7);
    image.SetPixelRGB(2, 0, 16 * 20, 16 * 100, 16 * 7);
    image.SetPixelRGB(0, 1, 16 * 31, 16 * 100, 16 * 7);
    image.SetPixelRGB(2, 1, 16 * 41, 16 * 100, 16 * 8);
    LinearSteps(image);
    TSampleGrid grid;
    // The second lists name the partner of each sample. Shown pixel 0 combines columns 0 and 2,
    // pixel 1 takes column 0 twice, and both combine rows 0 and 1.
    grid.Columns = {0, 0};
    grid.Columns2 = {2, 0};
    grid.Rows = {0};
    grid.Rows2 = {1};
    uint32_t shown[2] = {};
    RenderSampledView(image, grid, shown, 2);
    // Red: (10 + 20) / 2 = 15 and (31 + 41) / 2 = 36, then 25.5, down to 25; blue: 7 and 7.5, then
    // 7 again, each halving rounded down.
    EXPECT_EQ(shown[0], 0x196407u);
    // One column sampled twice: the mean of its two rows, (10 + 31) / 2 = 20.5.
    EXPECT_EQ(shown[1], 0x146407u);
}

// Real frames of every kind the shared data holds, each shown reduced to a third and magnified
// three times: every shown pixel is the full rendering's pixel that it samples.
TEST(RenderSampledView, RealFramesShowTheirFullRenderingsPixels) {
    const std::string shared = VELMORIX_SHARED_DATA;
    std::vector<std::string> frames;
    for (const char* folder : {"/real2", "/real"}) {
        // With an error code the iterator does not throw for a missing folder but has no entries,
        // so either folder may be absent. With no frame at all the test is skipped.
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(shared + folder, missing)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".fits" || ext == ".jpg" || ext == ".png") frames.push_back(entry.path().string());
        }
    }
    if (frames.empty()) GTEST_SKIP() << "no shared real frames at " << shared;
    for (const std::string& frame : frames) {
        TQImage image;
        LoadImageFile(frame, nullptr, image);
        ASSERT_FALSE(image.StatusFlags & sfFailed) << frame;
        image.AutoVisu();
        // Must have exactly the image's size, because RenderToBitmap does not draw into any other.
        TBitmap full(image.GetWidth(), image.GetHeight());
        image.RenderToBitmap(full);
        for (const bool reduced : {true, false}) {
            // A third: every third pixel; three times: each of the first pixels three times over.
            const auto samples = [reduced](int size) {
                // Reduced, the positions are 0, 3, 6 and so on; magnified, they are 0, 0, 0, 1, 1,
                // 1. Magnifying stops after 700 image pixels, which limits the view to 2100 x 2100
                // however large the frame is.
                std::vector<int> at;
                if (reduced)
                    for (int i = 0; i < size; i += 3) at.push_back(i);
                else
                    for (int i = 0; i < 3 * std::min(size, 700); ++i) at.push_back(i / 3);
                return at;
            };
            TSampleGrid grid;
            grid.Columns = samples(image.GetWidth());
            grid.Rows = samples(image.GetHeight());
            std::vector<uint32_t> shown(grid.Rows.size() * grid.Columns.size());
            RenderSampledView(image, grid, shown.data(), static_cast<std::ptrdiff_t>(grid.Columns.size()));
            // Counts the differences and reports them once per frame; a check per pixel could
            // flood the output with millions of messages.
            int wrong = 0;
            for (size_t r = 0; r < grid.Rows.size(); ++r)
                for (size_t c = 0; c < grid.Columns.size(); ++c)
                    wrong += shown[r * grid.Columns.size() + c] != full.GetPixel(grid.Columns[c], grid.Rows[r]);
            EXPECT_EQ(wrong, 0) << frame << (reduced ? " reduced" : " magnified");
        }
    }
}
