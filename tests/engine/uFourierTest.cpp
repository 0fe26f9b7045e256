#include "engine/uFourier.h"

#include "FourierTestData.h"
#include "core/ImaBW.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace {

struct TTable {
    std::vector<int32_t> Ip = std::vector<int32_t>(401);
    std::vector<double> W;
    explicit TTable(int nw) : W(nw) { FFTMakeTable(nw, Ip, W); }
};

double LargestError(const std::vector<double>& a, const std::vector<double>& b, size_t offset = 0) {
    double e = 0;
    for (size_t i = 0; i < a.size(); ++i)
        e = std::max(e, std::abs(a[i] - b.at(offset + i)));
    return e;
}

std::vector<double> ComplexInput() {
    std::vector<double> v = LcgValues(1, 512);
    for (double& x : v)
        x -= 0.5;
    return v;
}

std::vector<double> RealInput() {
    std::vector<double> v = LcgValues(2, 512);
    for (double& x : v)
        x -= 0.5;
    return v;
}

} // namespace

// The smallest table for 256 complex values and the convolution's table of 8192, which serves
// every smaller length unchanged.
class ComplexFFTTest : public testing::TestWithParam<int> {};

TEST_P(ComplexFFTTest, MatchesNumpyInBothDirectionsAndInvertsExactly) {
    const std::vector<double> expected = ReadFourierFixture<double>("complex_fft.f64");
    ASSERT_EQ(expected.size(), 1024u);
    const double scale = LargestMagnitude(expected);
    TTable t(GetParam());

    std::vector<double> a = ComplexInput();
    ComplexFFT(256, 1, t.Ip, t.W, a);
    EXPECT_LT(LargestError(a, expected, 0), 1e-12 * scale);

    ComplexFFT(256, -1, t.Ip, t.W, a);
    EXPECT_LT(LargestError(a, ComplexInput()), 1e-13);

    a = ComplexInput();
    ComplexFFT(256, -2, t.Ip, t.W, a);
    EXPECT_LT(LargestError(a, expected, 512), 1e-12 * scale);
}

INSTANTIATE_TEST_SUITE_P(Tables, ComplexFFTTest, testing::Values(128, 8192));

TEST(ComplexFFT, TwoValuesGetOneButterflyAndOneValueStays) {
    TTable t(8);
    std::vector<double> two = {1, 2, 5, -3};
    ComplexFFT(2, 1, t.Ip, t.W, two);
    EXPECT_EQ(two, (std::vector<double>{6, -1, -4, 5}));
    std::vector<double> one = {1, 2};
    ComplexFFT(1, 1, t.Ip, t.W, one);
    EXPECT_EQ(one, (std::vector<double>{1, 2}));
}

TEST(ComplexFFT, TooSmallTableLeavesDataUnchanged) {
    TTable t(16);
    std::vector<double> a = ComplexInput();
    ComplexFFT(256, 1, t.Ip, std::span<const double>(t.W).first(16), a);
    EXPECT_EQ(a, ComplexInput());
}

TEST(RealFFT, ForwardIsConjugateNumpySpectrumAndBackwardGivesHalfLengthTimesInput) {
    const std::vector<double> expected = ReadFourierFixture<double>("real_fft.f64");
    ASSERT_EQ(expected.size(), 512u);
    TTable t(8192);
    std::vector<double> a = RealInput();
    RealFFT(512, 1, t.Ip, t.W, a);
    EXPECT_LT(LargestError(a, expected), 1e-12 * LargestMagnitude(expected));

    std::vector<double> b = a;
    RealFFT(512, -2, t.Ip, t.W, b);
    for (double& v : b)
        v /= 256;
    EXPECT_LT(LargestError(b, RealInput()), 1e-13);

    RealFFT(512, -1, t.Ip, t.W, a);
    EXPECT_LT(LargestError(a, RealInput()), 1e-13);
}

// Products of packed spectra, scaled by 2/n, transform back to the circular convolution (plain)
// or correlation (conjugate) of the sequences.
TEST(SpectrumMultiply, GivesCircularConvolutionAndCorrelation) {
    // 32 complex values: two double levels and a single one.
    constexpr int n = 64;
    TTable t(16);
    const std::vector<double> x = LcgValues(40, n), k = LcgValues(41, n);
    std::vector<double> kSpectrum = k;
    RealFFT(n, 1, t.Ip, t.W, kSpectrum);
    for (bool conjugate : {false, true}) {
        std::vector<double> a = x;
        RealFFT(n, 1, t.Ip, t.W, a);
        if (conjugate)
            SpectrumMultiplyConj(n, a, kSpectrum, 2.0 / n);
        else
            SpectrumMultiply(n, a, kSpectrum, 2.0 / n);
        RealFFT(n, -2, t.Ip, t.W, a);
        for (int i = 0; i < n; ++i) {
            double direct = 0;
            for (int j = 0; j < n; ++j)
                direct += conjugate ? x[(i + j) % n] * k[j] : x[(i - j + n) % n] * k[j];
            EXPECT_NEAR(a[i], direct, 1e-12) << (conjugate ? "correlation " : "convolution ") << i;
        }
    }
}

TEST(SpectrumRegularizedInverse, RegularisesByTheKernelSum) {
    struct Case {
        double s;
        std::vector<double> spectrum, expected;
    };
    const Case cases[] = {
        // s = 0: the floor 1e-6; a zero-frequency term of 0 stays 0.
        {0, {0, 2, 3, 4}, {0, 2 / (4 + 1e-6), 3 / (25 + 1e-6), -4 / (25 + 1e-6)}},
        // s = 10: x = 1; the zero-frequency term is inverted.
        {10, {4, -1, 0, 1}, {0.25, -0.5, 0, -0.5}},
        // A tiny zero-frequency term is kept as it is.
        {10, {1e-10, 0, 1, 0}, {1e-10, 0, 0.5, 0}},
    };
    for (const Case& c : cases) {
        std::vector<double> k = c.spectrum;
        SpectrumRegularizedInverse(4, k, c.s);
        for (size_t i = 0; i < k.size(); ++i)
            EXPECT_NEAR(k[i], c.expected[i], 1e-15) << "s " << c.s << " at " << i;
    }
}

// The direct coefficients are the unitary e^- transform: the numpy spectra divided by sqrt(n).
TEST(DFTCoefficients, MatchNumpyUnitarySpectra) {
    const std::vector<double> real = ReadFourierFixture<double>("real_fft.f64");
    const std::vector<double> complexRef = ReadFourierFixture<double>("complex_fft.f64");
    ASSERT_EQ(real.size(), 512u);
    ASSERT_EQ(complexRef.size(), 1024u);

    const std::vector<double> x = RealInput();
    const std::vector<float> xf(x.begin(), x.end());
    const double rootN = std::sqrt(512.0);
    const double realTolerance = 1e-5 * LargestMagnitude(real) / rootN;
    for (int k = 0; k <= 256; ++k) {
        float re, im;
        DFTRealCoefficient(re, im, k, xf, 512);
        // The fixture holds the e^+ spectrum: a[1] is the Nyquist term.
        const double expRe = k == 0 ? real[0] : k == 256 ? real[1] : real[2 * k];
        const double expIm = k == 0 || k == 256 ? 0 : -real[2 * k + 1];
        EXPECT_NEAR(re, expRe / rootN, realTolerance) << k;
        EXPECT_NEAR(im, expIm / rootN, realTolerance) << k;
    }

    const std::vector<double> v = ComplexInput();
    std::vector<TComplexF> z(256);
    for (int j = 0; j < 256; ++j)
        z[j] = {static_cast<float>(v[2 * j]), static_cast<float>(v[2 * j + 1])};
    const double complexTolerance = 1e-5 * LargestMagnitude(complexRef) / 16;
    for (int k = 0; k < 128; ++k) {
        for (bool inverse : {false, true}) {
            // Forward e^- is numpy's fft (second half of the fixture); inverse e^+ the first half.
            const size_t base = inverse ? 0 : 512;
            float re, im, reM, imM;
            DFTComplexCoefficient(re, im, k, inverse, z, 256);
            EXPECT_NEAR(re, complexRef[base + 2 * k] / 16, complexTolerance);
            EXPECT_NEAR(im, complexRef[base + 2 * k + 1] / 16, complexTolerance);
            DFTComplexCoefficientPair(re, im, reM, imM, inverse, z, 256, k);
            EXPECT_NEAR(re, complexRef[base + 2 * k] / 16, complexTolerance);
            EXPECT_NEAR(im, complexRef[base + 2 * k + 1] / 16, complexTolerance);
            EXPECT_NEAR(reM, complexRef[base + 2 * (k + 128)] / 16, complexTolerance);
            EXPECT_NEAR(imM, complexRef[base + 2 * (k + 128) + 1] / 16, complexTolerance);
        }
    }
}

TEST(DFTRealInverseAt, RestoresTwoSequencesFromTheirHalfSpectra) {
    constexpr int n = 30;
    const std::vector<double> a = LcgValues(50, n), b = LcgValues(51, n);
    const std::vector<float> af(a.begin(), a.end()), bf(b.begin(), b.end());
    std::vector<TComplexF> s(n + 2);
    for (int k = 0; k <= n / 2; ++k) {
        float ra, ia, rb, ib;
        DFTRealCoefficient(ra, ia, k, af, n);
        DFTRealCoefficient(rb, ib, k, bf, n);
        s[2 * k] = {ra, rb};
        s[2 * k + 1] = {ia, ib};
    }
    for (int r = 0; r < n; ++r) {
        float u, v;
        DFTRealInverseAt(u, v, r, s, n);
        EXPECT_NEAR(u, a[r], 1e-5);
        EXPECT_NEAR(v, b[r], 1e-5);
    }
}

class Block64Test : public testing::TestWithParam<bool> {
protected:
    bool useSSE() const { return GetParam(); }
    void Forward(TBWImage& block) const {
        Block64ColumnPass(block, useSSE());
        Block64RowPass(block, false, useSSE());
    }
    void Backward(TBWImage& block) const {
        Block64RowPass(block, true, useSSE());
        Block64InverseColumnPass(block, useSSE());
    }
};

TEST_P(Block64Test, ForwardIsTwiceNumpySpectrumAndRoundTripScalesBy8192) {
    const std::vector<float> expected = ReadFourierFixture<float>("block64.f32");
    ASSERT_EQ(expected.size(), 66u * 64);
    TBWImage block, original;
    FillLcgPlane(block, 3, 64, 64, 1, -0.5, 66);
    FillLcgPlane(original, 3, 64, 64, 1, -0.5);
    Forward(block);
    EXPECT_LT(LargestPlaneError(block, expected), 1e-5 * LargestMagnitude(expected));
    Backward(block);
    double error = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            error = std::max(error, std::abs(block.GetPixel(x, y) / 8192.0 - original.GetPixel(x, y)));
    EXPECT_LT(error, 1e-5);
}

TEST_P(Block64Test, ConstantBlockHasOneValueAndTimesDeltaGives16384TimesIt) {
    constexpr float c = 1.5f;
    TBWImage block, delta;
    block.SetSize(64, 66);
    block.Fill(c);
    delta.SetSize(64, 66);
    delta.Fill(0);
    *delta.PixelAddr(0, 0) = 1;
    Forward(block);
    Forward(delta);
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 64; ++x)
            EXPECT_NEAR(block.GetPixel(x, y), x == 0 && y == 0 ? 8192 * c : 0, 1e-2) << x << "," << y;
    Block64Multiply(block, delta, useSSE());
    Backward(block);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            EXPECT_NEAR(block.GetPixel(x, y), 16384 * c, 1e-2);
}

TEST_P(Block64Test, PlanesOfOtherSizesAreLeftUnchanged) {
    for (auto [w, h] : {std::pair{64, 64}, std::pair{65, 66}, std::pair{32, 66}}) {
        TBWImage block, kernel;
        FillLcgPlane(block, 7, w, h);
        FillLcgPlane(kernel, 8, 64, 66);
        const std::vector<float> original(block.Data(), block.Data() + block.Count());
        Forward(block);
        Block64Multiply(block, kernel, useSSE());
        Backward(block);
        EXPECT_EQ(LargestPlaneError(block, original), 0) << w << " x " << h;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Block64Test, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "SSE" : "Plain";
                         });
