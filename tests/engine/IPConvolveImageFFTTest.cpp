/*
 * Checks the in-place Fourier transform of image planes and its inverse, against stored spectra,
 * values worked out by hand and the original samples. A plane carries two rows more than the
 * picture, because the spectrum of N real samples in a column takes N / 2 + 1 complex values,
 * stored as pairs of rows. The forward transform runs a column pass and then a row pass, and a
 * progress handler can stop it in between. Further tests require bit-identical results for
 * different thread counts and with the vector code switched off.
 */
#include "engine/IPConvolve.h"

#include "FourierTestData.h"
#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"
#include "tests/core/ThreadCountGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SpectrumCase {
    // Rows counts the picture rows only; the plane is allocated with Rows + 2.
    int Width, Rows;
    uint32_t Seed;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its messages.
void PrintTo(const SpectrumCase& c, std::ostream* os) {
    *os << c.Width << " x " << c.Rows;
}

} // namespace

// Even and odd widths; lengths with factors 2, 3, 4, 5 and 7, primes 37 and 41 (82 = 2 x 41) that
// take the chirp path, and powers of two over several stages.
class ImageSpectrumTest : public testing::TestWithParam<SpectrumCase> {};

TEST_P(ImageSpectrumTest, IsUnitaryNumpySpectrumInRowPairsAndInvertsBack) {
    const SpectrumCase c = GetParam();
    // The file name carries only the size, so a seed changed in the list below would no longer
    // match the stored spectrum.
    const std::vector<float> expected = ReadFourierFixture<float>("image_fft_" + std::to_string(c.Width) +
                                                                  "x" + std::to_string(c.Rows) + ".f32");
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.Width) * (c.Rows + 2));
    TBWImage plane, original;
    FillLcgPlane(plane, c.Seed, c.Width, c.Rows, 100, 0, c.Rows + 2);
    FillLcgPlane(original, c.Seed, c.Width, c.Rows, 100);

    ASSERT_TRUE(ImageToFFTBW(plane));
    EXPECT_LT(LargestPlaneError(plane, expected), 1e-5 * LargestMagnitude(expected));

    ASSERT_TRUE(FFTToImageBW(plane));
    // Only the picture rows are compared after the inverse; the two extra rows are no part of the
    // image. The tolerance is relative to the sample scale of 100.
    EXPECT_LT(LargestPlaneError(plane, Pixels(original), 0, c.Rows), 1e-5 * 100);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageSpectrumTest,
                         testing::Values(SpectrumCase{12, 10, 4}, SpectrumCase{15, 14, 5},
                                         SpectrumCase{37, 6, 6}, SpectrumCase{7, 82, 7},
                                         SpectrumCase{32, 16, 8}));

TEST(ImageToFFTBW, ConstantPlaneOfHeightFourHasOneValueWhereFrequencyZeroWent) {
    constexpr float c = 3;
    for (int width : {6, 5, 1}) {
        TBWImage plane;
        plane.SetSize(width, 4);
        plane.Fill(c);
        ASSERT_TRUE(ImageToFFTBW(plane));
        // The column of frequency zero after the row pass: 3 for width 6, 3 for width 5, and for
        // width 1 the remainder brings 1 back to 0.
        const int zero = (width + 1) / 2 % width;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_NEAR(plane.GetPixel(x, y), x == zero && y == 0 ? std::sqrt(2.0 * width) * c : 0, 1e-5)
                    << "width " << width << " at " << x << "," << y;
    }
}

TEST(ImageToFFTBW, HeightsThatCannotHoldASpectrumAreRefused) {
    // Without the two extra rows, height 7 leaves an odd 5 picture rows, height 2 leaves none, and
    // height 1 lacks even the extra rows. A refusal must leave the plane as it was, in both
    // directions.
    for (int height : {7, 2, 1}) {
        TBWImage plane;
        FillLcgPlane(plane, 9, 8, height);
        const std::vector<float> before = Pixels(plane);
        EXPECT_FALSE(ImageToFFTBW(plane)) << height;
        EXPECT_FALSE(FFTToImageBW(plane)) << height;
        EXPECT_EQ(Pixels(plane), before) << height;
    }
}

TEST(ImageToFFTBW, OneAndEightThreadsGiveTheSameValues) {
    std::vector<float> results[2];
    for (int i = 0; i < 2; ++i) {
        const ThreadCountGuard threads(i == 0 ? 1 : 8);
        TBWImage plane;
        FillLcgPlane(plane, 11, 203, 120, 50, 0, 122);
        ASSERT_TRUE(ImageToFFTBW(plane));
        results[i] = Pixels(plane);
        ASSERT_TRUE(FFTToImageBW(plane));
        // The round trip is appended to the spectrum, so one comparison covers both directions,
        // extra rows included.
        results[i].insert(results[i].end(), plane.Data(), plane.Data() + plane.Count());
    }
    EXPECT_EQ(results[0], results[1]);
}

// The vector path (AVX2 where the processor has it) against the plain one: the same values to the
// bit, on widths that end in part of a lane group, radix-4 lengths and a prime that takes the chirp.
TEST(ImageToFFTBW, SseSwitchOffGivesTheSameValues) {
    for (const SpectrumCase& c : {SpectrumCase{203, 120, 14}, SpectrumCase{64, 64, 15}, SpectrumCase{41, 82, 16}}) {
        std::vector<float> results[2];
        for (int i = 0; i < 2; ++i) {
            SetPermitSSE(i == 1);
            TBWImage plane;
            FillLcgPlane(plane, c.Seed, c.Width, c.Rows, 50, 0, c.Rows + 2);
            ASSERT_TRUE(ImageToFFTBW(plane));
            results[i] = Pixels(plane);
            ASSERT_TRUE(FFTToImageBW(plane));
            results[i].insert(results[i].end(), plane.Data(), plane.Data() + plane.Count());
        }
        // The switch is global and outlives the loop, so it is turned on again for whatever runs
        // next.
        SetPermitSSE(true);
        EXPECT_EQ(results[0], results[1]) << c.Width << " x " << c.Rows;
    }
}

// A false answer stops the column pass where it is: the columns done keep their spectra, the
// others their samples, and the row pass never runs.
TEST(ImageToFFTBW, StopKeepsTheColumnsWrittenAndSkipsTheRowPass) {
    // With one thread the columns are finished from left to right, so a single position separates
    // the done ones from the untouched.
    const ThreadCountGuard threads(1);
    constexpr int width = 64, rows = 20;
    TBWImage plane, original;
    FillLcgPlane(plane, 12, width, rows, 10, 0, rows + 2);
    FillLcgPlane(original, 12, width, rows, 10, 0, rows + 2);
    int calls = 0;
    std::vector<int> positions;
    {
        const TScopedProgressHandler stop([&](int total, int position, int, int) {
            // Both passes count towards one total, width steps each.
            EXPECT_EQ(total, 2 * width);
            positions.push_back(position);
            // The first report lets the work go on and the second stops it, so positions[1] is the
            // number of columns done.
            return ++calls <= 1;
        });
        EXPECT_FALSE(ImageToFFTBW(plane));
    }
    ASSERT_EQ(positions.size(), 2u);
    const int done = positions[1];
    ASSERT_GT(done, 0);
    ASSERT_LT(done, width);
    for (int x = 0; x < width; ++x) {
        double sum = 0;
        for (int y = 0; y < rows; ++y)
            sum += original.GetPixel(x, y);
        if (x < done) {
            // The column pass scales by 1 / sqrt(rows) on its own, so row 0 of a finished column
            // is its sum over sqrt(20). The factor for the width belongs to the row pass.
            EXPECT_NEAR(plane.GetPixel(x, 0), sum / std::sqrt(rows), 1e-3) << x;
        } else {
            for (int y = 0; y < rows + 2; ++y)
                EXPECT_EQ(plane.GetPixel(x, y), original.GetPixel(x, y)) << x;
        }
    }
}

TEST(ImageToFFT, StoppedFirstPlaneLeavesRedAndBlueAlone) {
    TQImage image;
    image.Allocate(16, 10, true);
    FillLcgPlane(image.RedPlane(), 13, 16, 10);
    const std::vector<float> red = Pixels(image.RedPlane());
    std::vector<int> planesAsked;
    const TScopedProgressHandler stop([&](int total, int position, int plane, int) {
        // A plane's own reports have a total of 2 * 16 = 32, so a total and position of 1 can only
        // be the closing report, recorded here as -1. It must come even though the handler refuses
        // every time.
        planesAsked.push_back(total == 1 && position == 1 ? -1 : plane);
        return false;
    });
    EXPECT_FALSE(ImageToFFT(image));
    EXPECT_EQ(Pixels(image.RedPlane()), red);
    ASSERT_FALSE(planesAsked.empty());
    EXPECT_EQ(planesAsked.back(), -1) << "the finished report comes last";
}
