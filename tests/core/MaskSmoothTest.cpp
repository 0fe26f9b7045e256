/*
 * Tests the Gaussian smoothing of a mask against slow reference convolutions in double precision.
 * Small sigmas must match a separable convolution with the truncated kernel to within one unit,
 * while large ones are held to looser limits against the full Gaussian. The kernel builder and the
 * symmetric dot products are also tested on their own, so a failure can be narrowed down. The
 * remaining tests cover uniform masks, smoothing in place, masks narrower than the kernel and a
 * size mismatch, which must throw.
 */
#include "core/ImaMask.h"
#include "tests/core/MaskTestSupport.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {
// A selection with hard edges, a soft ramp and scattered pixels.
void DrawTestSelection(TQMask& m) {
    // The width must be at least 2, because the ramp in the last row divides by w - 1.
    const int w = m.Width(), h = m.Height();
    m.FillShape(w / 8, h / 6, w / 2, h / 2, 65535, false);
    m.FillShape(w / 3, h / 3, w - 3, h - 4, 50000, true);
    // Runs from 0 at the left to exactly 65535 at x = w - 1. It is drawn after the shapes, which
    // end above the last row, and so lies on the lower edge where mirroring matters.
    for (int x = 0; x < w; ++x) m.SetValue(x, h - 1, static_cast<uint16_t>(x * 65535 / (w - 1)));
    uint32_t seed = 99;
    for (int i = 0; i < w * h / 40; ++i) m.SetValue(LcgRandom(w, seed), LcgRandom(h, seed), 65535);
}

// Mirrors an index so that the edge pixel is repeated: -1 becomes 0 and n becomes n - 1. The loop
// is needed when the kernel is wider than the mask: with n = 3, -5 becomes 4 and then 1.
int Reflect(int i, int n) {
    while (i < 0 || i >= n) i = i < 0 ? -1 - i : 2 * n - 1 - i;
    return i;
}

// Convolution with a symmetric kernel along rows, then columns, in double, mirrored at the edges.
std::vector<double> Convolve(const TQMask& m, const std::vector<double>& k) {
    // The kernel holds its centre and one side, so its radius is one less than its length.
    const int w = m.Width(), h = m.Height(), n = static_cast<int>(k.size()) - 1;
    std::vector<double> rows(static_cast<std::size_t>(w) * h), out(rows.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -n; i <= n; ++i) sum += k[std::abs(i)] * m.GetValue(Reflect(x + i, w), y);
            rows[y * w + x] = sum;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            // Reads the row sums and not the mask, so both directions are applied; nothing is
            // rounded in between.
            for (int j = -n; j <= n; ++j) sum += k[std::abs(j)] * rows[Reflect(y + j, h) * w + x];
            out[y * w + x] = sum;
        }
    return out;
}

// The kernel as the smoothing defines it: truncated Gaussian taps, those below 2^-9 dropped, unit sum.
std::vector<double> TruncatedKernel(double sigma, int n) {
    std::vector<double> k(n + 1);
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        const double t = std::exp(-i * i / (2 * sigma * sigma));
        // The cut is made before scaling, relative to a centre tap of 1. For sigma 2, tap 7 is
        // 0.0022 and stays, while tap 8 is 0.0003 and is dropped.
        k[i] = t < 1.0 / 512 ? 0 : t;
        // The centre counts once and the other taps twice, as they are used on both sides. Dropped
        // taps add nothing, so dividing by this sum brings the rest back to a total of one.
        sum += (i ? 2 : 1) * k[i];
    }
    for (double& t : k) t /= sum;
    return k;
}

// The exact Gaussian of a sigma, sampled over 4 sigma.
std::vector<double> FullKernel(double sigma) {
    // At 4 sigma a tap is down to exp(-8), about 0.0003 of the centre, so what is cut off hardly
    // matters.
    const int n = static_cast<int>(std::ceil(4 * sigma));
    std::vector<double> k(n + 1);
    double sum = 0;
    for (int i = 0; i <= n; ++i) {
        k[i] = std::exp(-i * i / (2 * sigma * sigma));
        sum += (i ? 2 : 1) * k[i];
    }
    for (double& t : k) t /= sum;
    return k;
}
} // namespace

TEST(MaskSmooth, KernelHasUnitSumAndDropsTinyTaps) {
    for (double sigma : {0.0, 0.5, 2.0, 6.0, 30.0}) {
        // Taps 0 to 80 need 81 places, one more than the radius that is passed.
        float k[81];
        MaskGaussKernel(k, 80, sigma);
        double sum = k[0];
        for (int i = 1; i <= 80; ++i) sum += 2.0 * k[i];
        EXPECT_NEAR(sum, 1.0, 1e-6) << sigma;
        // A sigma of 0 would give 0 / 0 at tap 0. With 1e-9 that tap is 1 and the others vanish,
        // which is the single-tap kernel expected for no smoothing.
        const std::vector<double> expected = TruncatedKernel(std::max(sigma, 1e-9), 80);
        for (int i = 0; i <= 80; ++i) ASSERT_NEAR(k[i], expected[i], 1e-7) << sigma << " tap " << i;
    }
    float delta[21];
    MaskGaussKernel(delta, 20, 0);
    EXPECT_EQ(delta[0], 1.0f);
    EXPECT_EQ(delta[1], 0.0f);
}

TEST(MaskSmooth, SymmetricDotsWeighBothSides) {
    std::vector<float> line(200);
    // The values differ on the two sides of the centre: line[99] is 1 and line[101] is 3. A sum
    // that took one side twice would be noticed.
    for (int i = 0; i < 200; ++i) line[i] = static_cast<float>(i % 7);
    float k[81] = {};
    for (int i = 0; i <= 30; ++i) k[i] = 1.0f / (i + 1);
    // From the middle, 80 taps either way reach 20 to 180 and stay inside the 200 values.
    const float* c = line.data() + 100;
    const auto reference = [&](int n) {
        double s = k[0] * c[0];
        for (int i = 1; i <= n; ++i) s += k[i] * (c[-i] + c[i]);
        return s;
    };
    // The kernel has taps up to 30, so this also shows that no more than ten a side are used.
    EXPECT_NEAR(SymmetricDot10(c, k), reference(10), 1e-4);
    EXPECT_NEAR(SymmetricDot20(c, k), reference(20), 1e-4);
    // Groups of four: taps 29 and 30 belong to the group of 29, the group of 33 starts with 0.
    EXPECT_NEAR(SymmetricDotN(c, k, 80), reference(30), 1e-4);
}

TEST(MaskSmooth, SmallSigmaMatchesASeparableConvolutionWithinOneUnit) {
    for (double sigma : {0.6, 1.5, 3.0, 4.5, 6.0}) {
        TQMask source, target;
        Allocated(source, 45, 38);
        DrawTestSelection(source);
        target.SetSize(45, 38);
        source.GaussTo(target, sigma);
        // Ten taps are enough up to sigma 3, where tap 11 is 0.0012 and falls below the cut. At
        // sigma 6, tap 21 is 0.0022 and would pass it, so there the radius of 20 ends the kernel.
        const std::vector<double> expected = Convolve(source, TruncatedKernel(sigma, sigma > 3 ? 20 : 10));
        for (int y = 0; y < 38; ++y)
            for (int x = 0; x < 45; ++x)
                ASSERT_NEAR(target.GetValue(x, y), expected[y * 45 + x], 1.0) << sigma << " at " << x << "," << y;
    }
}

// The half-resolution path approximates the exact Gaussian: within 1 % of full scale farther than
// 2 sigma from the edges, within 15 % nearer to them, where each border sample outside the edge
// repeats a full-resolution pixel next to it and so mirrors the edge profile squeezed to half width.
TEST(MaskSmooth, LargeSigmaStaysCloseToTheExactGaussian) {
    for (double sigma : {7.0, 12.0, 20.0}) {
        const int w = 160, h = 150;
        TQMask source, target;
        Allocated(source, w, h);
        DrawTestSelection(source);
        target.SetSize(w, h);
        source.GaussTo(target, sigma);
        const std::vector<double> expected = Convolve(source, FullKernel(sigma));
        double inner = 0, edge = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double e = std::fabs(target.GetValue(x, y) - expected[y * w + x]);
                // For sigma 20 the inner part is still x 40..119 and y 40..109, so the mask is
                // large enough for the strict limit to be tested.
                const bool inside = x >= 2 * sigma && y >= 2 * sigma && x < w - 2 * sigma && y < h - 2 * sigma;
                (inside ? inner : edge) = std::max(inside ? inner : edge, e);
            }
        EXPECT_LT(inner, 0.01 * 65535) << sigma;
        EXPECT_LT(edge, 0.15 * 65535) << sigma;
    }
}

TEST(MaskSmooth, EmptyAndFullMasksKeepTheirLevel) {
    // The sigmas lie on both sides of the step between the small and the large range tested above.
    for (double sigma : {2.0, 5.0, 9.0, 25.0}) {
        TQMask empty, full, target;
        Allocated(empty, 50, 40);
        Allocated(full, 50, 40, 65535);
        // Old values in the target show that smoothing replaces them and does not add to them.
        Allocated(target, 50, 40, 123);
        empty.GaussTo(target, sigma);
        empty.EnsureBounds();
        target.EnsureBounds();
        EXPECT_TRUE(target.Bounds().Empty()) << sigma;
        full.GaussTo(target, sigma);
        // Rounding may cost a little of 65535, but the high byte has to stay 255.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) ASSERT_TRUE(target.GetValue(x, y) >= 65280) << sigma << " " << x << "," << y;
    }
}

TEST(MaskSmooth, InPlaceSmoothingEqualsSmoothingIntoAnotherMask) {
    for (double sigma : {2.5, 14.0}) {
        TQMask m, target;
        Allocated(m, 70, 33);
        DrawTestSelection(m);
        target.SetSize(70, 33);
        m.GaussTo(target, sigma);
        // Must come after the smoothing into target, which needs the original values of m. The
        // results have to agree exactly, so no smoothed value may be read back as a source.
        m.GaussTo(m, sigma);
        EXPECT_EQ(std::vector<uint16_t>(m.Values(), m.Values() + m.Count()),
                  std::vector<uint16_t>(target.Values(), target.Values() + target.Count()));
    }
}

TEST(MaskSmooth, NarrowMasksReflectTheirBorders) {
    TQMask m, target;
    Allocated(m, 3, 1, 65535);
    target.SetSize(3, 1);
    // With sigma 30 the kernel reaches many times past the three pixels, so a single reflection
    // would still land outside the mask.
    m.GaussTo(target, 30);
    for (int x = 0; x < 3; ++x) EXPECT_GE(target.GetValue(x, 0), 65280);
}

TEST(MaskSmooth, MasksOfDifferentSizesAreRefused) {
    TQMask source, target;
    Allocated(source, 10, 10);
    target.SetSize(10, 11);
    try {
        source.GaussTo(target, 2);
        // Reached when nothing was thrown; FAIL ends the test there.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The exact text is compared, so rewording the message breaks this test.
        EXPECT_STREQ(e.what(), "Mask Gauss Size");
    }
}
