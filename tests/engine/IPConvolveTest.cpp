#include "engine/IPConvolve.h"

#include "FourierTestData.h"
#include "core/ImaBW.h"
#include "core/ImaColor.h"
#include "core/ImaMask.h"
#include "core/LibThreads.h"
#include "core/LibUiHooks.h"
#include "tests/core/ThreadCountGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A monochrome image of lcg values times 100.
void FillImage(TQImage& image, uint32_t seed, int width, int height) {
    image.Allocate(width, height, false);
    FillLcgPlane(image.Plane1(), seed, width, height, 100);
}

// Source and target as the callers pass them: the target holds the source's pixels.
struct TPair {
    TQImage Source, Target;
    TPair(uint32_t seed, int width, int height) {
        FillImage(Source, seed, width, height);
        Source.CopyTo(Target);
    }
};

std::vector<float> Values(const std::vector<float>& all, size_t offset, size_t count) {
    return {all.begin() + offset, all.begin() + offset + count};
}

void ScaleKernel64(TBWImage& kernel) {
    kernel.MulValue(static_cast<float>(1 / (kernel.Sum() * 16384)));
}

} // namespace

// The 5 x 5 and 85 x 85 kernels against scipy's convolve (plain product) and correlate (conjugate)
// with mirrored edges, divided by the kernel sum.
TEST(ConvolveFFT128BW, MatchesScipyConvolutionAndCorrelation) {
    struct Case {
        std::string name;
        int width, height, size;
        uint32_t seed;
    };
    for (const Case& c : {Case{"small", 40, 30, 5, 10}, Case{"large", 88, 86, 85, 12}}) {
        const std::vector<float> expected = ReadFourierFixture<float>("convolve_" + c.name + ".f32");
        const size_t count = static_cast<size_t>(c.width) * c.height;
        ASSERT_EQ(expected.size(), 2 * count) << c.name;
        TBWImage kernel;
        FillLcgPlane(kernel, c.seed + 1, c.size, c.size);
        for (bool plain : {true, false}) {
            TPair p(c.seed, c.width, c.height);
            ASSERT_TRUE(ConvolveFFT128BW(p.Target.Plane1(), p.Source.Plane1(), kernel, plain, false));
            const std::vector<float> reference = Values(expected, plain ? 0 : count, count);
            EXPECT_LT(LargestPlaneError(p.Target.Plane1(), reference), 1e-5 * LargestMagnitude(reference))
                << c.name << (plain ? " convolution" : " correlation");
        }
    }
}

TEST(ConvolveFFT128BW, OnePixelKernelOfTwoReturnsTheSource) {
    TPair p(14, 150, 140);
    TBWImage kernel;
    kernel.SetSize(1, 1);
    kernel.Fill(2);
    ASSERT_TRUE(ConvolveFFT128BW(p.Target.Plane1(), p.Source.Plane1(), kernel, true, false));
    EXPECT_LT(LargestPlaneError(p.Target.Plane1(), Pixels(p.Source.Plane1())), 1e-4);
}

// Deconvolving a blurred star field with its kernel brings back most of the detail the blur took.
TEST(ConvolveFFT128BW, DeconvolutionUndoesMostOfABlur) {
    TQImage source;
    source.Allocate(120, 100, false);
    source.Plane1().Fill(10);
    const std::vector<double> place = LcgValues(15, 60);
    for (int s = 0; s < 20; ++s) {
        const double cx = 10 + 100 * place[3 * s], cy = 10 + 80 * place[3 * s + 1],
                     peak = 100 + 900 * place[3 * s + 2];
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
                *source.Plane1().PixelAddr(x, y) +=
                    static_cast<float>(peak * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 4.5));
    }
    TBWImage kernel;
    kernel.SetSize(5, 5);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            *kernel.PixelAddr(i, j) =
                static_cast<float>(std::exp(-((i - 2) * (i - 2) + (j - 2) * (j - 2)) / 2.0));
    TQImage blurred, restored;
    source.CopyTo(blurred);
    ASSERT_TRUE(ConvolveFFT128BW(blurred.Plane1(), source.Plane1(), kernel, true, false));
    blurred.CopyTo(restored);
    ASSERT_TRUE(ConvolveFFT128BW(restored.Plane1(), blurred.Plane1(), kernel, false, true));
    double blurError = 0, restoredError = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) {
            const double s = source.Plane1().GetPixel(x, y);
            blurError += std::abs(blurred.Plane1().GetPixel(x, y) - s);
            restoredError += std::abs(restored.Plane1().GetPixel(x, y) - s);
        }
    EXPECT_LT(restoredError, 0.5 * blurError);
}

// Elliptical kernels, wider than high and higher than wide, with empty corners: across the tile
// seams the result is the direct sum of the taps, as everywhere else.
TEST(ConvolveFFT128BW, KernelsThatAreNotSquareLeaveNoSeams) {
    TQImage source;
    source.Allocate(300, 270, false);
    source.Plane1().Fill(100);
    const std::vector<double> place = LcgValues(21, 240);
    for (int s = 0; s < 80; ++s) {
        const int cx = static_cast<int>(5 + 290 * place[3 * s]), cy = static_cast<int>(5 + 260 * place[3 * s + 1]);
        *source.Plane1().PixelAddr(cx, cy) += static_cast<float>(2000 + 30000 * place[3 * s + 2]);
    }
    for (const auto& [kw, kh] : {std::pair{9, 7}, std::pair{7, 9}}) {
        const int hw = kw / 2, hh = kh / 2;
        TBWImage kernel;
        kernel.SetSize(kw, kh);
        double sum = 0;
        for (int j = 0; j < kh; ++j)
            for (int i = 0; i < kw; ++i) {
                const double u = double(i - hw) / (hw + 0.5), v = double(j - hh) / (hh + 0.5);
                const float w = u * u + v * v > 1 ? 0.0f : static_cast<float>(std::exp(-2 * (u * u + v * v)));
                *kernel.PixelAddr(i, j) = w;
                sum += w;
            }
        TQImage target;
        source.CopyTo(target);
        ASSERT_TRUE(ConvolveFFT128BW(target.Plane1(), source.Plane1(), kernel, true, false));
        double worst = 0;
        for (int y = hh; y < 270 - hh; ++y)
            for (int x = hw; x < 300 - hw; ++x) {
                double direct = 0;
                for (int j = 0; j < kh; ++j)
                    for (int i = 0; i < kw; ++i)
                        direct += kernel.GetPixel(i, j) * source.Plane1().GetPixel(x + i - hw, y + j - hh);
                worst = std::max(worst, std::abs(target.Plane1().GetPixel(x, y) - direct / sum));
            }
        EXPECT_LT(worst, 0.01) << kw << " x " << kh;
    }
}

TEST(ConvolveFFT128BW, StopReturnsFalse) {
    TPair p(16, 300, 300);
    TBWImage kernel;
    FillLcgPlane(kernel, 17, 15, 15);
    int calls = 0;
    const TScopedProgressHandler stop([&](int, int, int, int) { return ++calls < 3; });
    EXPECT_FALSE(ConvolveFFT128BW(p.Target.Plane1(), p.Source.Plane1(), kernel, true, false));
}

class ConvolveFFT64Test : public testing::TestWithParam<bool> {};

// The block-tile convolution gives the same values as scipy's convolve for a 5 x 5 kernel.
TEST_P(ConvolveFFT64Test, MatchesScipyConvolution) {
    const std::vector<float> expected = ReadFourierFixture<float>("convolve_small.f32");
    ASSERT_EQ(expected.size(), 2u * 1200);
    const std::vector<float> reference = Values(expected, 0, 1200);
    TPair p(10, 40, 30);
    TBWImage kernel;
    FillLcgPlane(kernel, 11, 5, 5);
    ScaleKernel64(kernel);
    ConvolveFFT64BW(p.Target.Plane1(), p.Source.Plane1(), kernel, 0, 0, GetParam(), false);
    EXPECT_LT(LargestPlaneError(p.Target.Plane1(), reference), 1e-5 * LargestMagnitude(reference));
}

TEST_P(ConvolveFFT64Test, OpacityActsOnlyInAdaptiveMode) {
    TBWImage kernel;
    FillLcgPlane(kernel, 11, 7, 7);
    ScaleKernel64(kernel);
    std::vector<float> results[3];
    const float settings[3][2] = {{0, 0}, {0, 40}, {2, 40}}; // adaptive, opacity
    for (int i = 0; i < 3; ++i) {
        TPair p(18, 90, 70);
        ConvolveFFT64BW(p.Target.Plane1(), p.Source.Plane1(), kernel, settings[i][0], settings[i][1],
                        GetParam(), false);
        results[i] = Pixels(p.Target.Plane1());
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(results[0], results[2]);
}

INSTANTIATE_TEST_SUITE_P(Paths, ConvolveFFT64Test, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "SSE" : "Plain";
                         });

TEST(ConvolveFFT64BW, NonSquareKernelWritesNothing) {
    TPair p(19, 40, 30);
    p.Target.Plane1().Fill(-1);
    TBWImage kernel;
    kernel.SetSize(5, 3);
    kernel.Fill(1);
    ConvolveFFT64BW(p.Target.Plane1(), p.Source.Plane1(), kernel, 0, 0, false, false);
    EXPECT_EQ(Pixels(p.Target.Plane1()), std::vector<float>(1200, -1));
}

TEST(LowPassFilter, StrengthSetsTheKernelAndNoStrengthCopiesTheSource) {
    TBWImage kernel;
    {
        TPair p(20, 50, 40);
        LowPassFilter(p.Target, p.Source, kernel, 100, 0, 0);
        // k = 0.35, radius round(6.908 / 0.35) = 20 limited to 15.
        EXPECT_EQ(kernel.Width(), 31);
        EXPECT_EQ(kernel.Height(), 31);
        EXPECT_NE(Pixels(p.Target.Plane1()), Pixels(p.Source.Plane1()));
    }
    for (int strength : {0, -5}) {
        TPair p(21, 50, 40);
        p.Target.Plane1().Fill(7);
        LowPassFilter(p.Target, p.Source, kernel, strength, 0, 0);
        EXPECT_EQ(Pixels(p.Target.Plane1()), Pixels(p.Source.Plane1())) << strength;
    }
}

// Strength 100: centre 5 e^-5 + 1.15, the ring summing to -1, so the applied kernel sums to 1 and
// a constant image stays as it is.
TEST(HighPassFilter, KernelOfStrength100SumsToOneAndKeepsAConstant) {
    TQImage source, target;
    source.Allocate(80, 70, false);
    source.Plane1().Fill(50);
    source.CopyTo(target);
    TBWImage kernel;
    HighPassFilter(target, source, kernel, 100, 0, 0);
    ASSERT_EQ(kernel.Width(), 7);
    const double centre = 5 * std::exp(-5.0) + 1.15;
    EXPECT_NEAR(centre, 1.1837, 1e-4);
    const double unscale = 16384 * (centre - 1);
    EXPECT_NEAR(kernel.GetPixel(3, 3) * unscale, centre, 1e-5);
    EXPECT_NEAR(kernel.GetPixel(4, 3) * unscale, -0.1624, 1e-4);
    EXPECT_NEAR(kernel.GetPixel(4, 4) * unscale, -0.0876, 1e-4);
    EXPECT_NEAR(kernel.GetPixel(5, 5) * unscale, 0, 1e-9);
    EXPECT_NEAR(kernel.Sum() * 16384, 1, 1e-5);
    EXPECT_LT(LargestPlaneError(target.Plane1(), std::vector<float>(80 * 70, 50)), 1e-3);
}

TEST(Conv15FilterBW, MatchesScipyCorrelationWithTheTapMask) {
    const std::vector<float> expected = ReadFourierFixture<float>("conv15.f32");
    ASSERT_EQ(expected.size(), 1200u);
    TBWImage kernelPlane;
    FillLcgPlane(kernelPlane, 21, 15, 15, 1, -0.2);
    const std::vector<float> kernel = Pixels(kernelPlane);
    const std::vector<double> draw = LcgValues(22, 225);
    std::vector<uint8_t> tap(225);
    for (int i = 15; i < 225; ++i)
        tap[i] = draw[i] < 0.7;
    TPair p(20, 40, 30);
    ASSERT_TRUE(Conv15FilterBW(p.Target.Plane1(), p.Source.Plane1(), kernel, 1e15f, tap));
    EXPECT_LT(LargestPlaneError(p.Target.Plane1(), expected), 1e-5 * LargestMagnitude(expected));
}

TEST(Conv15FilterBW, IdentityKeepsTheSourceAndThresholdCopiesBrightPixels) {
    std::vector<float> identity(225, 0), blur(225, 1);
    std::vector<uint8_t> centre(225, 0), all(225, 1);
    identity[112] = 1;
    centre[112] = 1;
    {
        TPair p(23, 40, 30);
        ASSERT_TRUE(Conv15FilterBW(p.Target.Plane1(), p.Source.Plane1(), identity, 1e15f, centre));
        EXPECT_EQ(Pixels(p.Target.Plane1()), Pixels(p.Source.Plane1()));
    }
    TPair p(24, 40, 30);
    const float threshold = 60;
    ASSERT_TRUE(Conv15FilterBW(p.Target.Plane1(), p.Source.Plane1(), blur, threshold, all));
    int bright = 0, blurred = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const float s = p.Source.Plane1().GetPixel(x, y), t = p.Target.Plane1().GetPixel(x, y);
            if (s > threshold) {
                EXPECT_EQ(t, s);
                ++bright;
            } else if (t != s) {
                ++blurred;
            }
        }
    EXPECT_GT(bright, 100);
    EXPECT_GT(blurred, 100);
}

TEST(Conv15FilterBW, StopReturnsAtOnceWithoutWriting) {
    std::vector<float> blur(225, 1);
    std::vector<uint8_t> all(225, 1);
    TPair p(25, 40, 30);
    const TScopedProgressHandler stop([](int, int, int, int) { return false; });
    EXPECT_FALSE(Conv15FilterBW(p.Target.Plane1(), p.Source.Plane1(), blur, 1e15f, all));
    EXPECT_EQ(Pixels(p.Target.Plane1()), Pixels(p.Source.Plane1()));
}

TEST(AverageFilterBW, MatchesScipyForSquaresAndTheCircle) {
    const std::vector<float> expected = ReadFourierFixture<float>("average.f32");
    ASSERT_EQ(expected.size(), 3u * 1200);
    struct Case {
        int size;
        bool circular;
    };
    const Case cases[] = {{3, false}, {15, false}, {15, true}};
    for (int i = 0; i < 3; ++i) {
        TPair p(30, 40, 30);
        ASSERT_TRUE(AverageFilterBW(p.Target.Plane1(), p.Source.Plane1(), cases[i].size, cases[i].circular));
        const std::vector<float> reference = Values(expected, 1200 * i, 1200);
        EXPECT_LT(LargestPlaneError(p.Target.Plane1(), reference), 1e-5 * LargestMagnitude(reference))
            << cases[i].size << (cases[i].circular ? " circle" : " square");
    }
}

TEST(AverageFilterBW, SizeOneCopiesAndSizeThreeSpreadsAPixelOfNine) {
    TQImage source, target;
    source.Allocate(9, 8, false);
    source.Plane1().Fill(0);
    source.Plane1().SetPixel(4, 3, 9);
    source.CopyTo(target);
    target.Plane1().Fill(-1);
    ASSERT_TRUE(AverageFilterBW(target.Plane1(), source.Plane1(), 1, false));
    EXPECT_EQ(Pixels(target.Plane1()), Pixels(source.Plane1()));
    ASSERT_TRUE(AverageFilterBW(target.Plane1(), source.Plane1(), 3, false));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_FLOAT_EQ(target.Plane1().GetPixel(x, y),
                            std::abs(x - 4) <= 1 && std::abs(y - 3) <= 1 ? 1 : 0);
    TBWImage plane;
    plane.SetSize(9, 8);
    plane.Fill(0);
    plane.SetPixel(4, 3, 25);
    AverageFilter5BW(plane);
    EXPECT_FLOAT_EQ(plane.GetPixel(2, 1), 1);
    EXPECT_FLOAT_EQ(plane.GetPixel(1, 1), 0);
}

namespace {
// Every filter of this module as one call on (target, source).
struct TFilterCase {
    const char* name;
    std::function<void(TQImage& target, const TQImage& source)> run;
};

std::vector<TFilterCase> FilterCases() {
    static TBWImage bigKernel, smallKernel;
    FillLcgPlane(bigKernel, 31, 21, 21);
    FillLcgPlane(smallKernel, 32, 9, 9);
    ScaleKernel64(smallKernel);
    static const std::vector<float> conv15(225, 1);
    static const std::vector<uint8_t> taps(225, 1);
    return {
        {"ConvolveFFT128",
         [](TQImage& t, const TQImage& s) { ConvolveFFT128(t, s, bigKernel, true, false); }},
        {"Deconvolve", [](TQImage& t, const TQImage& s) { ConvolveFFT128(t, s, bigKernel, false, true); }},
        {"ConvolveFFT64 adaptive",
         [](TQImage& t, const TQImage& s) {
             ConvolveFFT64BW(t.Plane1(), s.Plane1(), smallKernel, 3, 30, true, true);
         }},
        {"LowPass",
         [](TQImage& t, const TQImage& s) {
             TBWImage k;
             LowPassFilter(t, s, k, 80, 0, 0);
         }},
        {"Conv15", [](TQImage& t, const TQImage& s) { Conv15Filter(t, s, conv15, 1e15f, taps); }},
        {"Average circle", [](TQImage& t, const TQImage& s) { AverageFilter(t, s, 7, true); }},
        {"Average square", [](TQImage& t, const TQImage& s) { AverageFilter(t, s, 9, false); }},
    };
}
} // namespace

TEST(ConvolutionFilters, OneAndEightThreadsGiveTheSameValues) {
    for (const TFilterCase& c : FilterCases()) {
        std::vector<float> results[2];
        for (int i = 0; i < 2; ++i) {
            const ThreadCountGuard threads(i == 0 ? 1 : 8);
            TPair p(33, 300, 280);
            c.run(p.Target, p.Source);
            results[i] = Pixels(p.Target.Plane1());
        }
        EXPECT_EQ(results[0], results[1]) << c.name;
    }
}

TEST(ConvolutionFilters, OnePixelSelectionChangesOnlyThatPixel) {
    for (const TFilterCase& c : FilterCases()) {
        TPair p(34, 150, 130);
        TQMask& mask = p.Target.GetMask();
        mask.SetSize(150, 130);
        mask.Allocate();
        mask.Fill(0);
        mask.SetValue(70, 60, 65535);
        mask.UpdateBounds();
        p.Target.Plane1().SetMask(&mask);
        c.run(p.Target, p.Source);
        int changed = 0;
        for (int y = 0; y < 130; ++y)
            for (int x = 0; x < 150; ++x)
                if (p.Target.Plane1().GetPixel(x, y) != p.Source.Plane1().GetPixel(x, y)) {
                    ++changed;
                    EXPECT_TRUE(x == 70 && y == 60) << c.name << " changed " << x << "," << y;
                }
        EXPECT_EQ(changed, 1) << c.name;
    }
}

TEST(ConvolutionFilters, ColourImagesFilterEveryPlane) {
    TQImage source, target;
    source.Allocate(60, 50, true);
    for (int plane = 1; plane <= 3; ++plane)
        FillLcgPlane(*source.Plane(plane), 40 + plane, 60, 50, 100);
    for (const TFilterCase& c : FilterCases()) {
        if (std::string(c.name) == "ConvolveFFT64 adaptive") continue;
        source.CopyTo(target);
        c.run(target, source);
        for (int plane = 1; plane <= 3; ++plane)
            EXPECT_NE(Pixels(*target.Plane(plane)), Pixels(*source.Plane(plane)))
                << c.name << " plane " << plane;
    }
}
