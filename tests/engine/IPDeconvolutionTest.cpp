#include "engine/IPDeconvolution.h"

#include "core/ImaColor.h"
#include "tests/core/ThreadCountGuard.h"
#include "tests/engine/FourierTestData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A kernel with its turn and tap masks, as the kernel editor stores them.
struct TTestPsf {
    std::array<float, 225> Kernel{}, Rotated{};
    std::array<uint8_t, 225> Used{}, UsedRotated{};
    explicit TTestPsf(const std::vector<float>& values) {
        for (int i = 0; i < 225; ++i) {
            Kernel[i] = values[i];
            Rotated[i] = values[224 - i];
            Used[i] = values[i] != 0;
            UsedRotated[i] = values[224 - i] != 0;
        }
    }
    static TTestPsf Identity() {
        std::vector<float> values(225, 0.0f);
        values[112] = 1;
        return TTestPsf(values);
    }
    TPsfKernel Spans() const { return {Kernel, Used, Rotated, UsedRotated}; }
};

std::vector<float> FixtureKernel() { return ReadFourierFixture<float>("../deconvolution/kernel.f32"); }

// A field of positive values with some structure; each plane different.
std::unique_ptr<TQImage> Field(int width, int height, bool colour) {
    auto image = std::make_unique<TQImage>();
    image->Allocate(width, height, colour);
    for (int p = 1; p <= image->PlaneCount(); ++p) {
        FillLcgPlane(*image->Plane(p), 40 + p, width, height, 500, 100);
        image->Plane(p)->SetPixel(width / 2, height / 3, 20000.0f * p);
    }
    return image;
}

std::unique_ptr<TQImage> Copy(const TQImage& image) {
    auto copy = std::make_unique<TQImage>();
    image.CopyTo(*copy);
    return copy;
}

bool SameBits(const TQImage& a, const TQImage& b) {
    for (int p = 1; p <= a.PlaneCount(); ++p)
        if (std::memcmp(a.Plane(p)->Data(), b.Plane(p)->Data(), sizeof(float) * a.GetPixelCount()) != 0) return false;
    return true;
}

double MaxRelativeDifference(const TQImage& a, const TQImage& b) {
    double worst = 0;
    for (int p = 1; p <= a.PlaneCount(); ++p)
        for (int64_t i = 0; i < a.GetPixelCount(); ++i) {
            const double u = a.Plane(p)->Data()[i], v = b.Plane(p)->Data()[i];
            worst = std::max(worst, std::fabs(u - v) / std::max(std::fabs(v), 1e-30));
        }
    return worst;
}

// The blurred star field of the fixture script.
constexpr int kWidth = 200, kHeight = 190, kMargin = 70;
constexpr double kSkyLevel = 100;

std::unique_ptr<TQImage> Observed() {
    const std::vector<float> values = ReadFourierFixture<float>("../deconvolution/observed.f32");
    auto image = std::make_unique<TQImage>();
    image->Allocate(kWidth, kHeight, false);
    if (values.size() == static_cast<size_t>(kWidth) * kHeight)
        std::copy(values.begin(), values.end(), image->Plane1().Data());
    return image;
}

// Second moment of the star at (100, 96) above the sky of 100: it shrinks as the star sharpens.
double StarWidth(const TBWImage& plane) {
    double s = 0, sx = 0, sy = 0;
    for (int y = 88; y <= 104; ++y)
        for (int x = 92; x <= 108; ++x) {
            const double w = std::max(0.0, plane.GetPixel(x, y) - kSkyLevel);
            s += w;
            sx += w * x;
            sy += w * y;
        }
    const double cx = sx / s, cy = sy / s;
    double m = 0;
    for (int y = 88; y <= 104; ++y)
        for (int x = 92; x <= 108; ++x)
            m += std::max(0.0, plane.GetPixel(x, y) - kSkyLevel) * ((x - cx) * (x - cx) + (y - cy) * (y - cy));
    return std::sqrt(m / s);
}

// The image is the observation the run starts from.
TDeconvolutionEnd DeconvolveObserved(TDeconvolutionMethod method, TQImage& image, const TTestPsf& psf, int iterations,
                      const TDeconvolutionSteps& steps = {}) {
    const std::unique_ptr<TQImage> observed = Copy(image);
    return Deconvolve(method, image, *observed, psf.Spans(), iterations, steps);
}

} // namespace

TEST(Deconvolution, OneVanCittertIterationWithTheIdentityLeavesTheImageBitForBit) {
    const std::unique_ptr<TQImage> image = Field(37, 29, true), original = Copy(*image);
    EXPECT_EQ(DeconvolveObserved(TDeconvolutionMethod::VanCittert, *image, TTestPsf::Identity(), 1), TDeconvolutionEnd::Finished);
    EXPECT_TRUE(SameBits(*image, *original));
}

TEST(Deconvolution, RichardsonLucyWithTheIdentityKeepsTheImageAtEveryIteration) {
    const std::unique_ptr<TQImage> image = Field(37, 29, true), original = Copy(*image);
    std::vector<double> differences;
    TDeconvolutionSteps steps;
    steps.Finished = [&](int) { differences.push_back(MaxRelativeDifference(*image, *original)); };
    EXPECT_EQ(DeconvolveObserved(TDeconvolutionMethod::RichardsonLucy, *image, TTestPsf::Identity(), 4, steps),
              TDeconvolutionEnd::Finished);
    ASSERT_EQ(differences.size(), 4u);
    for (double d : differences) EXPECT_LT(d, 1e-6);
}

TEST(Deconvolution, MaximumEntropyKeepsEachPlaneFluxAtEveryIteration) {
    const std::unique_ptr<TQImage> image = Field(60, 50, true), observed = Copy(*image);
    const TTestPsf psf(FixtureKernel());
    int checked = 0;
    TDeconvolutionSteps steps;
    steps.Finished = [&](int) {
        for (int p = 1; p <= 3; ++p) {
            const double wanted = observed->Plane(p)->Sum();
            EXPECT_NEAR(image->Plane(p)->Sum(), wanted, 1e-4 * wanted) << "plane " << p;
        }
        ++checked;
    };
    EXPECT_EQ(Deconvolve(TDeconvolutionMethod::MaximumEntropy, *image, *observed, psf.Spans(), 4, steps),
              TDeconvolutionEnd::Finished);
    EXPECT_EQ(checked, 4);
}

// Five iterations against the script's double-precision updates, away from the edges (each
// iteration carries the edge 14 px further in). Van Cittert rings through 0 beside the stars:
// there the error is taken relative to the sky.
TEST(Deconvolution, FiveIterationsOfEachMethodMatchTheReference) {
    const ThreadCountGuard threads(2);
    const TTestPsf psf(FixtureKernel());
    ASSERT_EQ(psf.Kernel.size(), 225u);
    const struct {
        TDeconvolutionMethod Method;
        const char* File;
    } cases[] = {{TDeconvolutionMethod::MaximumEntropy, "maximum_entropy.f64"},
                 {TDeconvolutionMethod::RichardsonLucy, "richardson_lucy.f64"},
                 {TDeconvolutionMethod::VanCittert, "van_cittert.f64"}};
    for (const auto& c : cases) {
        const std::vector<double> reference = ReadFourierFixture<double>(std::string("../deconvolution/") + c.File);
        const int columns = kWidth - 2 * kMargin, rows = kHeight - 2 * kMargin;
        ASSERT_EQ(reference.size(), static_cast<size_t>(columns) * rows) << c.File;
        const std::unique_ptr<TQImage> image = Observed();
        EXPECT_EQ(DeconvolveObserved(c.Method, *image, psf, 5), TDeconvolutionEnd::Finished);
        double worst = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const double want = reference[static_cast<size_t>(y) * columns + x];
                const double got = image->Plane1().GetPixel(x + kMargin, y + kMargin);
                worst = std::max(worst, std::fabs(got - want) / std::max(std::fabs(want), kSkyLevel));
            }
        EXPECT_LT(worst, 1e-3) << c.File;
    }
}

TEST(Deconvolution, RichardsonLucySharpensTheStars) {
    const std::unique_ptr<TQImage> image = Observed();
    const double before = StarWidth(image->Plane1());
    DeconvolveObserved(TDeconvolutionMethod::RichardsonLucy, *image, TTestPsf(FixtureKernel()), 5);
    EXPECT_LT(StarWidth(image->Plane1()), 0.85 * before);
}

TEST(Deconvolution, AStoppedRunKeepsTheEstimateOfItsLastFinishedIteration) {
    const TTestPsf psf(FixtureKernel());
    for (TDeconvolutionMethod method : {TDeconvolutionMethod::MaximumEntropy, TDeconvolutionMethod::RichardsonLucy,
                                        TDeconvolutionMethod::VanCittert}) {
        const std::unique_ptr<TQImage> stopped = Field(40, 30, false), finished = Copy(*stopped);
        TDeconvolutionSteps steps;
        steps.Continue = [](int iteration) { return iteration < 2; };
        EXPECT_EQ(DeconvolveObserved(method, *stopped, psf, 5, steps), TDeconvolutionEnd::Stopped);
        EXPECT_EQ(DeconvolveObserved(method, *finished, psf, 2), TDeconvolutionEnd::Finished);
        EXPECT_TRUE(SameBits(*stopped, *finished)) << static_cast<int>(method);
    }
}

TEST(Deconvolution, TheGaugeCountsTwoStepsPerIterationAndOneForVanCittert) {
    const TTestPsf psf = TTestPsf::Identity();
    for (TDeconvolutionMethod method : {TDeconvolutionMethod::MaximumEntropy, TDeconvolutionMethod::RichardsonLucy,
                                        TDeconvolutionMethod::VanCittert}) {
        const std::unique_ptr<TQImage> image = Field(20, 20, false);
        std::vector<int> positions;
        TDeconvolutionSteps steps;
        steps.Progress = [&](int position, int maximum) { positions.push_back(position * 10 + maximum); };
        DeconvolveObserved(method, *image, psf, 2, steps);
        if (method == TDeconvolutionMethod::VanCittert) EXPECT_EQ(positions, (std::vector<int>{12, 22}));
        else EXPECT_EQ(positions, (std::vector<int>{14, 24, 34, 44}));
    }
}

TEST(Deconvolution, UnfitInputFailsAndChangesNothing) {
    const std::unique_ptr<TQImage> image = Field(20, 20, false), original = Copy(*image);
    const std::unique_ptr<TQImage> other = Field(21, 20, false);
    const TTestPsf psf = TTestPsf::Identity();
    EXPECT_EQ(Deconvolve(TDeconvolutionMethod::RichardsonLucy, *image, *other, psf.Spans(), 3, {}),
              TDeconvolutionEnd::Failed);
    TPsfKernel shortKernel = psf.Spans();
    shortKernel.Rotated = shortKernel.Rotated.first(100);
    EXPECT_EQ(Deconvolve(TDeconvolutionMethod::VanCittert, *image, *original, shortKernel, 3, {}),
              TDeconvolutionEnd::Failed);
    EXPECT_TRUE(SameBits(*image, *original));
}

TEST(Deconvolution, RestoreBelowLevelGivesBackThePixelsObservedBelowIt) {
    const std::unique_ptr<TQImage> observed = Field(30, 20, true);
    for (int p = 1; p <= 3; ++p) FillLcgPlane(*observed->Plane(p), 60 + p, 30, 20, 2000, 0);
    const std::unique_ptr<TQImage> image = Copy(*observed);
    image->Fill(5000);
    RestoreBelowLevel(*image, *observed, 1000);
    for (int p = 1; p <= 3; ++p)
        for (int64_t i = 0; i < image->GetPixelCount(); ++i) {
            const float o = observed->Plane(p)->Data()[i];
            EXPECT_EQ(image->Plane(p)->Data()[i], o < 1000 ? o : 5000.0f);
        }
}
