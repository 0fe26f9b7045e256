/*
 * Checks the float image plane TBWImage and its helper functions, from allocation and pixel access
 * to statistics, geometry, raw sample import and masks. Expected values are mostly worked out by
 * hand on tiny planes or by a plain loop. Threaded and SSE paths are compared with the
 * single-threaded or scalar result, often bit for bit, on planes large enough to be split. Random
 * data come from fixed seeds, so a failure can be repeated.
 */
#include "core/ImaBW.h"

#include "ThreadCountGuard.h"
#include "core/ImaMask.h"
#include "core/LibPlaneAlloc.h"
#include "core/LibThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

void FillWith(TBWImage& plane, const std::function<float(int x, int y)>& value) {
    for (int y = 0; y < plane.Height(); ++y)
        for (int x = 0; x < plane.Width(); ++x) *plane.PixelAddr(x, y) = value(x, y);
}

void FillRandom(TBWImage& plane, unsigned seed, float low, float high) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(low, high);
    for (int64_t i = 0; i < plane.Count(); ++i) plane.Data()[i] = uniform(rng);
}

std::vector<float> Pixels(const TBWImage& plane) { return {plane.Data(), plane.Data() + plane.Count()}; }

// Stricter than comparing the floats: 0 and -0 count as different, and a NaN equals a NaN with the
// same bits.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Large enough for the threaded paths (LargeForThreads).
constexpr int kBigWidth = 2048;
// With the width of 2048 this makes 2097152 pixels.
constexpr int kBigHeight = 1024;

} // namespace

// ---- Lifetime and size ----

TEST(BWImage, ANewPlaneIs16By16WithTheNextIdAndOutsideValue0) {
    TBWImage a;
    TBWImage b;
    EXPECT_EQ(a.Width(), 16);
    EXPECT_EQ(a.Height(), 16);
    EXPECT_EQ(a.Count(), 256);
    EXPECT_EQ(a.OutsideValue(), 0);
    EXPECT_EQ(a.Tag(), 0);
    EXPECT_EQ(a.Mask(), nullptr);
    EXPECT_EQ(b.Id(), a.Id() + 1);
    // A plane made with id 0 takes no number from the sequence, so c follows b directly.
    TBWImage scratch(0);
    TBWImage c;
    EXPECT_EQ(scratch.Id(), 0u);
    EXPECT_EQ(c.Id(), b.Id() + 1);
}

TEST(BWImage, SizesBelowOneBecomeOne) {
    TBWImage p;
    p.SetSize(0, -5);
    EXPECT_EQ(p.Width(), 1);
    EXPECT_EQ(p.Height(), 1);
    EXPECT_TRUE(p.IsAllocated());
}

TEST(BWImage, DataAreAlignedAndFollowedByCellsOfOne) {
    TBWImage p;
    for (auto [w, h] : {std::pair{7, 3}, {100, 50}, {33, 1}}) {
        p.SetSize(w, h);
        // SSE instructions that load aligned data need addresses divisible by 16.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.Data()) % 16, 0u);
        const float* tail = p.Data() + p.Count();
        // The tail behind the pixels has width + height + 1024 cells, for 7 by 3 pixels 1034 of
        // them.
        for (int i = 0; i < w + h + 1024; ++i) ASSERT_EQ(tail[i], 1.0f) << w << "x" << h << " cell " << i;
    }
}

TEST(BWImage, ASmallShrinkKeepsTheBlock) {
    TBWImage p;
    p.SetSize(300, 300);
    const float* block = p.Data();
    p.SetSize(290, 290); // 5900 fewer pixels
    EXPECT_EQ(p.Data(), block);
    // The last cell of the tail. With the smaller size the tail starts earlier in the kept block,
    // so the ones must be written again.
    EXPECT_EQ(p.Data()[p.Count() + 290 + 290 + 1023], 1.0f);
    p.SetSize(300, 300); // still fits
    EXPECT_EQ(p.Data(), block);
}

TEST(BWImage, OutOfMemoryLeavesAnEmptyPlaneAndCloneFails) {
    TBWImage p;
    // The limit is in bytes: 2000 by 2000 floats need 16 MB and fail. A limit of 0 switches the
    // failure off.
    SetPlaneAllocFailAbove(1 << 20);
    p.SetSize(2000, 2000);
    EXPECT_FALSE(p.IsAllocated());
    EXPECT_EQ(p.Width(), 0);
    EXPECT_EQ(p.Count(), 0);
    EXPECT_EQ(p.Sum(), 0);
    SetPlaneAllocFailAbove(0);
    p.SetSize(600, 600);
    FillRandom(p, 1, 0, 1);
    // Set only after p has its memory. The copy needs at least 600 * 600 * 4 = 1440000 bytes, more
    // than 1048576, so Clone must return null.
    SetPlaneAllocFailAbove(1 << 20);
    EXPECT_EQ(p.Clone(), nullptr);
    SetPlaneAllocFailAbove(0);
    auto copy = p.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->Id(), p.Id());
    EXPECT_TRUE(SameBits(Pixels(*copy), Pixels(p)));
}

TEST(BWImage, CopyRegionFillsBeyondTheEdgesWithTheOutsideValue) {
    TBWImage p;
    p.SetSize(4, 3);
    FillWith(p, [](int x, int y) { return static_cast<float>(10 * y + x); });
    p.SetOutsideValue(-1);
    TBWImage window;
    window.SetSize(3, 2);
    // The two numbers are the position in p of the window's first pixel. Columns 2 to 4 are asked
    // for and column 4 does not exist, so each row ends in -1.
    p.CopyRegionTo(window, 2, 1);
    EXPECT_EQ(Pixels(window), (std::vector<float>{12, 13, -1, 22, 23, -1}));
    // Only the window's last pixel falls on the plane, at (0, 0), whose value is 0.
    p.CopyRegionTo(window, -2, -1);
    EXPECT_EQ(Pixels(window), (std::vector<float>{-1, -1, -1, -1, -1, 0}));
}

// ---- Pixel access ----

TEST(BWImage, ReadsOutsideTheMirroredAndClampedBorders) {
    TBWImage p;
    p.SetSize(5, 4);
    FillWith(p, [](int x, int y) { return static_cast<float>(10 * y + x); });
    p.SetOutsideValue(-7);
    struct Case {
        int x, y;
        // Mirroring does not repeat the edge pixel: with 5 columns -1 reads column 1, and 5 reads
        // 8 - 5 = 3. It reflects only once: 9 gives 8 - 9 = -1, which is then held at column 0.
        float plain, mirrored, clamped;
    } cases[] = {
        {-1, 0, -7, 1, 0},  {5, 0, -7, 3, 4},   {0, -1, -7, 10, 0}, {0, 4, -7, 20, 30},
        {-2, -3, -7, 32, 0}, {9, 0, -7, 0, 4},   {4, 3, 34, 34, 34}, {6, 5, -7, 12, 34},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.GetPixel(c.x, c.y), c.plain) << c.x << "," << c.y;
        EXPECT_EQ(p.GetPixelMirrored(c.x, c.y), c.mirrored) << c.x << "," << c.y;
        EXPECT_EQ(GetPixelClamped(p, c.x, c.y), c.clamped) << c.x << "," << c.y;
    }
    p.SetPixel(-1, 2, 99); // ignored
    p.SetPixel(5, 2, 99);
    EXPECT_EQ(p.GetPixel(4, 2), 24);
}

TEST(BWImage, MirroredReadsOfAOnePixelPlane) {
    TBWImage p;
    p.SetSize(1, 1);
    p.Fill(5);
    // With a single pixel there is nothing to reflect into, so each position must end at (0, 0).
    EXPECT_EQ(p.GetPixelMirrored(-3, 2), 5);
}

TEST(BWImage, BilinearIsExactOnAPlaneAndGetsTheOutsideValueAtTheBorder) {
    // Bilinear interpolation reproduces a linear ramp exactly.
    TBWImage p;
    p.SetSize(8, 6);
    FillWith(p, [](int x, int y) { return static_cast<float>(3 * x + 5 * y + 1); });
    p.SetOutsideValue(0);
    for (double x : {0.0, 0.25, 2.5, 3.75, 6.0, 7.0})
        for (double y : {0.0, 1.5, 4.125, 5.0}) EXPECT_FLOAT_EQ(p.GetBilinear(x, y), 3 * x + 5 * y + 1) << x << "," << y;
    // At a whole position the pixel must come back exactly, not just within float tolerance.
    EXPECT_EQ(p.GetBilinear(3, 2), p.GetPixel(3, 2));
    // Half a pixel left of column 0: half of the pixel, half of the outside value.
    EXPECT_FLOAT_EQ(p.GetBilinear(-0.5, 2), 0.5f * p.GetPixel(0, 2));
    // A quarter of a pixel past the last column 7, three quarters of the pixel count and the
    // outside value 0 supplies the rest.
    EXPECT_FLOAT_EQ(p.GetBilinear(7.25, 0), 0.75f * p.GetPixel(7, 0));
    // More than one pixel beyond the edge no pixel takes part, and the result is the outside
    // value.
    EXPECT_EQ(p.GetBilinear(-1.6, 2), 0);
    EXPECT_EQ(p.GetBilinear(3, 6.6), 0);
    // A NaN fails ordinary range comparisons, yet it must not be turned into a pixel index.
    EXPECT_EQ(p.GetBilinear(std::nan(""), 2), 0);
    // The position is first moved to the nearest pixel inside, here column 0 of the last row 5.
    EXPECT_EQ(p.GetBilinearClamped(-5, 100), p.GetPixel(0, 5));
    EXPECT_FLOAT_EQ(p.GetBilinearClamped(2.5, -1), 3 * 2.5 + 1);
}

TEST(BWImage, UpperNeighbourRoundsHalfToEven) {
    // The neighbour is round(x + 0.5) with halves going to the even number. A whole position can
    // therefore yield itself, as 2 does, or the next pixel, as 3 does.
    EXPECT_EQ(UpperNeighbour(2.0), 2); // round(2.5)
    EXPECT_EQ(UpperNeighbour(3.0), 4); // round(3.5)
    EXPECT_EQ(UpperNeighbour(2.2), 3);
    EXPECT_EQ(UpperNeighbour(-0.7), 0);
}

TEST(BWImage, WeightedBilinearAtTheEdges) {
    TBWImage p;
    p.SetSize(3, 3);
    FillWith(p, [](int x, int y) { return static_cast<float>(1 + x + 3 * y); });
    p.SetOutsideValue(100);
    // The weights belong to (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1), in this order.
    const TBilinearWeights w{{0.1, 0.2, 0.3, 0.4}};
    EXPECT_FLOAT_EQ(p.GetBilinearWeighted(0, 0, w), 0.1f * 1 + 0.2f * 2 + 0.3f * 4 + 0.4f * 5);
    EXPECT_FLOAT_EQ(p.GetBilinearWeighted(-1, 0, w), 0.1f * 100 + 0.2f * 1 + 0.3f * 100 + 0.4f * 4);
    EXPECT_FLOAT_EQ(p.GetBilinearWeighted(2, 2, w), 0.1f * 9 + 0.2f * 100 + 0.3f * 100 + 0.4f * 100);
    // Both columns, -2 and -1, lie outside, so the result is exactly the outside value and not a
    // weighted sum with rounding in it.
    EXPECT_EQ(p.GetBilinearWeighted(-2, 0, w), 100);
    EXPECT_EQ(p.GetBilinearWeighted(0, 3, w), 100);
}

TEST(BWImage, KernelAndLocalMeansAtTheBorder) {
    TBWImage p;
    p.SetSize(6, 5);
    FillWith(p, [](int x, int y) { return static_cast<float>(x + 10 * y); });
    const float lowerLeft[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0}; // picks (x - 1, y - 1)
    EXPECT_EQ(p.Kernel3x3At(3, 2, lowerLeft), 12);
    EXPECT_EQ(p.Kernel3x3At(0, 0, lowerLeft), 11); // mirrored (1, 1)
    const float box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Column 6 mirrors to 4 and row 5 to 3, so the sum is 3 * 13 + 30 * 10 = 339.
    EXPECT_FLOAT_EQ(p.Kernel3x3At(5, 4, box), 3 * (4 + 5 + 4) + 3 * 10 * (3 + 4 + 3)); // mirrored to 4, 3
    // The mean of 9 samples of a linear ramp is its centre; the centre moves inside first.
    EXPECT_FLOAT_EQ(p.LocalMean3x3(2, 2, 1), 22);
    // The centre moves from (0, 4) to (1, 3), where the ramp is 1 + 30 = 31.
    EXPECT_FLOAT_EQ(p.LocalMean3x3(0, 4, 2), 31);
    TBWImage flat;
    flat.SetSize(128, 128);
    flat.Fill(3);
    flat.SetPixel(0, 0, 1000);
    // The mean of 16 samples, one of them the bright pixel. The limit of 50 caps its 1000, so it
    // lifts the result only to 95 / 16.
    EXPECT_FLOAT_EQ(flat.CoarseBackground(0, 0, 50), (15 * 3 + 50) / 16.0f);
}

TEST(BWImage, MaskedStoreWithoutAMaskIsAPlainStore) {
    TBWImage p;
    SetPixelMasked(p, 3, 4, true, 8);
    EXPECT_EQ(p.GetPixel(3, 4), 8);
    SetPixelMasked(p, -1, 4, false, 8); // ignored
}

// ---- Whole-plane and two-plane operations ----

TEST(BWImage, WholePlaneOperations) {
    struct Case {
        const char* name;
        std::function<void(TBWImage&)> op;
        // The wrap keeps values within 0 to 65535: -70000 - 1 + 2 * 65536 = 61071. The logarithm
        // gives 0 for inputs up to 1. ReplaceBelow and ReplaceAbove leave a pixel equal to the
        // limit alone, and rounding takes halves to the even number.
        std::vector<float> before, after;
    } cases[] = {
        {"wrap up", [](TBWImage& p) { p.AddValueWrap(1); }, {65535, 0, 100}, {0, 1, 101}},
        {"wrap down", [](TBWImage& p) { p.AddValueWrap(-1); }, {0, 65535, -70000}, {65535, 65534, 61071}},
        {"muladd", [](TBWImage& p) { p.MulAdd(2, 1); }, {1, -2, 0}, {3, -3, 1}},
        {"log", [](TBWImage& p) { p.LogTransform(2); }, {0.5f, 1, std::exp(1.0f)}, {0, 0, 2}},
        {"clamp", [](TBWImage& p) { p.ClampValues(0, 10); }, {-5, 5, 50}, {0, 5, 10}},
        {"below", [](TBWImage& p) { p.ReplaceBelow(1, 9); }, {0, 1, 2}, {9, 1, 2}},
        {"above", [](TBWImage& p) { p.ReplaceAbove(1, 9); }, {0, 1, 2}, {0, 1, 9}},
        {"round", [](TBWImage& p) { p.RoundAll(); }, {0.5f, 1.5f, -2.5f}, {0, 2, -2}},
    };
    for (const Case& c : cases) {
        TBWImage p;
        p.SetSize(3, 1);
        std::copy(c.before.begin(), c.before.end(), p.Data());
        c.op(p);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p.Data()[i], c.after[i]) << c.name << " " << i;
    }
}

TEST(BWImage, PadTailCopiesTheLastPixel) {
    TBWImage p;
    p.SetSize(3, 3);
    p.Fill(4);
    // Fills the 4 cells right behind the 9 pixels, indices 9 to 12; the rest of the tail keeps its
    // ones.
    p.PadTail();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.Data()[9 + i], 4);
    EXPECT_EQ(p.Data()[13], 1);
}

TEST(BWImage, DivisionsLeavePixelsWithATinyDivisor) {
    TBWImage s, o;
    s.SetSize(4, 1);
    o.SetSize(4, 1);
    std::copy_n(std::vector<float>{6, 6, 0, 8}.begin(), 4, s.Data());
    std::copy_n(std::vector<float>{2, 0, 3, 3}.begin(), 4, o.Data());
    TBWImage by;
    s.AssignTo(by);
    by.DivideByImage(o, 1);
    // Each pixel becomes k * s / o. Where o is 0 the pixel keeps its 6 instead of becoming
    // infinite.
    EXPECT_EQ(Pixels(by), (std::vector<float>{3, 6, 0, 8.0f / 3}));
    by.SetSize(4, 1);
    s.CopyDataTo(by);
    by.DivideByImage(o, 0); // k = mean of o = 2
    // The mean of 2, 0, 3 and 3 is 2, so the last pixel is 2 * 8 / 3. The pixel over the zero
    // divisor is not scaled by k either.
    EXPECT_EQ(Pixels(by), (std::vector<float>{6, 6, 0, 16.0f / 3}));
    // The division the other way round, o / s stored in s. The pixel that is 0 is now the divisor
    // and stays 0.
    s.DivideInto(o, 1);
    EXPECT_EQ(Pixels(s), (std::vector<float>{2.0f / 6, 0, 0, 3.0f / 8}));
}

TEST(BWImage, MultiplyImageLimitsItsResults) {
    TBWImage s, o;
    s.SetSize(2, 1);
    o.SetSize(2, 1);
    s.Data()[0] = 1e20f, s.Data()[1] = 3;
    o.Data()[0] = 1e20f, o.Data()[1] = -1;
    s.MultiplyImage(o, 1);
    // The product 1e40 does not fit a float and would become infinite; it is held at 1e25.
    EXPECT_EQ(s.Data()[0], 1e25f);
    EXPECT_EQ(s.Data()[1], -3);
    o.Fill(0);
    s.MultiplyImage(o, 0); // mean 0: nothing
    EXPECT_EQ(s.Data()[1], -3);
}

TEST(BWImage, TwoPlaneOperationsNeedTheSameSize) {
    TBWImage s, o;
    s.SetSize(4, 4);
    o.SetSize(4, 5);
    s.Fill(1);
    o.Fill(2);
    // The planes differ by one row, so each of these calls must return without touching s. The sum
    // stays at 16 pixels of 1.
    s.AddImage(o);
    s.WeightedAdd(o, 2, 3);
    LinearTransformFrom(s, o, 2, 1, 1);
    EXPECT_EQ(s.Sum(), 16);
}

// Every threaded loop gives the bits of the single-threaded one and of a plain loop.
TEST(BWImage, ParallelPathsGiveTheSameBitsForEveryThreadCount) {
    TBWImage source, other;
    source.SetSize(kBigWidth, kBigHeight);
    other.SetSize(kBigWidth, kBigHeight);
    // On a smaller plane the operations would not take their threaded paths and the test would
    // prove nothing about them.
    ASSERT_TRUE(source.LargeForThreads());
    FillRandom(source, 7, -100, 70000);
    FillRandom(other, 8, -1, 5);
    const std::vector<float> o = Pixels(other);
    struct Case {
        const char* name;
        std::function<void(TBWImage&)> op;
        // Gives the expected value of one pixel. Since bits are compared, its precision and order
        // of steps must match the operation; DivideBy, for one, computes in double and converts at
        // the end.
        std::function<float(float s, float o)> plain;
    } cases[] = {
        {"AddValue", [](TBWImage& p) { p.AddValue(1); }, [](float s, float) { return s + 1; }},
        {"MulValue", [](TBWImage& p) { p.MulValue(3); }, [](float s, float) { return s * 3; }},
        {"MulAdd", [](TBWImage& p) { p.MulAdd(0.5f, 2); }, [](float s, float) { return 2 + 0.5f * s; }},
        {"Fill", [](TBWImage& p) { p.Fill(4); }, [](float, float) { return 4.0f; }},
        {"Clamp", [](TBWImage& p) { p.ClampValues(0, 1000); }, [](float s, float) { return std::clamp(s, 0.0f, 1000.0f); }},
        {"Exp", [](TBWImage& p) { p.ExpTransform(1e-4f); }, [](float s, float) { return std::exp(1e-4f * s); }},
        {"Wrap", [](TBWImage& p) { p.AddValueWrap(30000); },
         [](float s, float) {
             // fmod keeps the sign of its first argument, so a negative remainder is lifted by
             // 65536. A pixel of 70000 gives 100000 - 65536 = 34464.
             double r = std::fmod(s + 30000.0, 65536.0);
             return static_cast<float>(r < 0 ? r + 65536 : r);
         }},
        {"AddImage", [&](TBWImage& p) { p.AddImage(other); }, [](float s, float v) { return s + v; }},
        {"Subtract", [&](TBWImage& p) { p.SubtractImage(other); }, [](float s, float v) { return s - v; }},
        {"Min", [&](TBWImage& p) { p.MinImage(other); }, [](float s, float v) { return std::min(s, v); }},
        {"AbsDiff", [&](TBWImage& p) { p.AbsDiffImage(other); }, [](float s, float v) { return std::fabs(s - v); }},
        {"Weighted", [&](TBWImage& p) { p.WeightedAdd(other, 2, -1); }, [](float s, float v) { return 2 * s - v; }},
        {"DivideBy", [&](TBWImage& p) { p.DivideByImage(other, 2); },
         [](float s, float v) { return v > 0.000001f ? static_cast<float>(2.0 * s / v) : s; }},
        {"ConvertUInt32", [](TBWImage& p) { p.ConvertUInt32(true); },
         [](float s, float) { return static_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(s))); }},
    };
    for (const Case& c : cases) {
        std::vector<float> expected = Pixels(source);
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = c.plain(expected[i], o[i]);
        for (int threads : {1, 2, 8}) {
            ThreadCountGuard guard(threads);
            TBWImage p;
            // The operations work in place, so each run needs a fresh copy of the source.
            source.AssignTo(p);
            c.op(p);
            ASSERT_TRUE(SameBits(Pixels(p), expected)) << c.name << " with " << threads << " threads";
        }
    }
}

TEST(BWImage, ParallelStatisticsGiveTheSameBitsForEveryThreadCount) {
    TBWImage p;
    p.SetSize(kBigWidth, kBigHeight);
    FillRandom(p, 9, -3, 65535);
    TBWImage dirty;
    p.AssignTo(dirty);
    dirty.Data()[12345] = std::numeric_limits<float>::quiet_NaN();
    dirty.Data()[777] = -std::numeric_limits<float>::infinity();
    dirty.Data()[kBigWidth * 5 + 3] = 1e30f; // beyond 2^63: cleaned
    uint64_t sumBits = 0, sigmaBits = 0;
    float min1 = 0, max1 = 0;
    for (int threads : {1, 2, 8}) {
        ThreadCountGuard guard(threads);
        double sum, sigma;
        p.SumAndSigma(sum, sigma);
        EXPECT_EQ(std::bit_cast<uint64_t>(p.Sum()), std::bit_cast<uint64_t>(sum));
        // The list begins with one thread, whose results become the reference for 2 and 8.
        if (threads == 1) sumBits = std::bit_cast<uint64_t>(sum), sigmaBits = std::bit_cast<uint64_t>(sigma);
        EXPECT_EQ(std::bit_cast<uint64_t>(sum), sumBits) << threads;
        EXPECT_EQ(std::bit_cast<uint64_t>(sigma), sigmaBits) << threads;
        for (bool sse : {false, true}) {
            TBWImage r;
            // MinMax also cleans the plane it scans, so a second call on the same plane would no
            // longer meet the bad values.
            dirty.AssignTo(r);
            float mn, mx;
            r.MinMax(mn, mx, sse);
            // A NaN or an infinity is replaced by 0 in the pixels themselves.
            EXPECT_EQ(r.Data()[12345], 0);
            EXPECT_EQ(r.Data()[777], 0);
            if (threads == 1 && !sse) min1 = mn, max1 = mx;
            EXPECT_EQ(mn, min1) << threads << " sse " << sse;
            EXPECT_EQ(mx, max1) << threads << " sse " << sse;
        }
    }
    // Against a plain sequential computation.
    double s = 0, q = 0;
    for (int64_t i = 0; i < p.Count(); ++i) s += p.Data()[i];
    const double n = static_cast<double>(p.Count());
    for (int64_t i = 0; i < p.Count(); ++i) q += (p.Data()[i] - s / n) * (p.Data()[i] - s / n);
    // The plain loop adds in a different order from the plane's own sum, so only closeness can be
    // asked for here.
    EXPECT_NEAR(std::bit_cast<double>(sumBits), s, 1e-12 * std::fabs(s));
    EXPECT_NEAR(std::bit_cast<double>(sigmaBits), std::sqrt(q / n), 1e-6 * std::sqrt(q / n));
    std::vector<float> cleaned;
    // Leaves out what MinMax sets to 0. This does not move the extremes, since the other pixels
    // range from about -3 to 65535 with 0 between them.
    for (float v : Pixels(dirty))
        if (std::fabs(v) < 0x1p63f) cleaned.push_back(v);
    EXPECT_EQ(min1, *std::min_element(cleaned.begin(), cleaned.end()));
    EXPECT_EQ(max1, *std::max_element(cleaned.begin(), cleaned.end()));
}

TEST(BWImage, SumAndSigmaAgainstAPlainComputation) {
    TBWImage p;
    p.SetSize(300, 200);
    FillRandom(p, 4, 100, 200);
    double s = 0, q = 0;
    for (int64_t i = 0; i < p.Count(); ++i) s += p.Data()[i];
    const double mean = s / static_cast<double>(p.Count());
    for (int64_t i = 0; i < p.Count(); ++i) q += (p.Data()[i] - mean) * (p.Data()[i] - mean);
    double sum, sigma;
    p.SumAndSigma(sum, sigma);
    EXPECT_NEAR(sum, s, 1e-12 * s);
    EXPECT_NEAR(sigma, std::sqrt(q / static_cast<double>(p.Count())), 1e-6);
    EXPECT_NEAR(p.Mean(), mean, 1e-12 * mean);
    p.Fill(3);
    p.SumAndSigma(sum, sigma);
    // Small whole numbers add up without rounding, so the sum of 300 * 200 threes and the zero
    // spread can be compared exactly.
    EXPECT_EQ(sum, 3 * 60000);
    EXPECT_EQ(sigma, 0);
}

TEST(BWImage, MinMaxRoundedRoundsThePixelsAndTheRange) {
    TBWImage p;
    p.SetSize(2, 2);
    // The first three values show halves going to the even number. 3e9 is too large for a 32-bit
    // integer, so rounding through one would spoil it.
    std::copy_n(std::vector<float>{0.5f, 2.5f, -1.5f, 3e9f}.begin(), 4, p.Data());
    for (bool sse : {false, true}) {
        TBWImage q;
        p.AssignTo(q);
        float mn, mx;
        q.MinMaxRounded(mn, mx, sse);
        EXPECT_EQ(Pixels(q), (std::vector<float>{0, 2, -2, 3e9f}));
        EXPECT_EQ(mn, -2);
        EXPECT_EQ(mx, 3e9f);
    }
}

// Positive floats sort in the same order as their bits read as integers. Negative ones have the
// sign bit set and read as negative integers, so they never beat the starting value 0.
TEST(BWImage, MaxPositiveComparesBitPatterns) {
    TBWImage p;
    p.SetSize(3, 1);
    std::copy_n(std::vector<float>{2, 7.5f, 3}.begin(), 3, p.Data());
    EXPECT_EQ(p.MaxPositive(), 7.5f);
    p.Fill(-4);
    EXPECT_EQ(p.MaxPositive(), 0);
}

// ---- Medians, percentiles, centroids ----

TEST(BWImage, BackgroundMedianOfASmallPlaneIsItsMean) {
    TBWImage p;
    p.SetSize(4, 4);
    FillWith(p, [](int x, int y) { return static_cast<float>(x * y); });
    // The products add up to 36. The lower median would be 1, so the test tells the mean from the
    // median.
    EXPECT_FLOAT_EQ(p.BackgroundMedian(), 36.0f / 16);
}

TEST(BWImage, BackgroundMedianTakesTheLowerMedianOfTheBorder) {
    // 5 x 5: the 16 border pixels hold 1..16, the centre 1000; the lower median is 8.
    TBWImage p;
    p.SetSize(5, 5);
    float next = 1;
    // Columns or rows 0 and 4 form the border. The inner 3 by 3 pixels hold 1000 and must not
    // count.
    FillWith(p, [&](int x, int y) { return std::abs(x - 2) > 1 || std::abs(y - 2) > 1 ? next++ : 1000.0f; });
    EXPECT_EQ(p.BackgroundMedian(), 8);
    TBWImage big;
    big.SetSize(400, 300);
    FillWith(big, [](int x, int y) { return std::abs(x - 200) <= 100 && std::abs(y - 150) <= 75 ? 900.0f : 7.0f; });
    EXPECT_EQ(big.BackgroundMedian(), 7);
}

TEST(BWImage, PercentileLevelsDropTheRepeatedSmallestValue) {
    // 4000 pixels (every one sampled): 1000 zeros and 1..3000 shuffled; kept: 0, 1..3000.
    TBWImage p;
    p.SetSize(100, 40);
    // If all the zeros were kept, the middle of the 4000 sorted values would be 1001 instead of
    // 1500.
    std::vector<float> v(1000, 0.0f);
    for (int i = 1; i <= 3000; ++i) v.push_back(static_cast<float>(i));
    std::shuffle(v.begin(), v.end(), std::mt19937(2));
    std::copy(v.begin(), v.end(), p.Data());
    float a, b, c;
    GetPercentileLevels(p, a, b, c, 0, 0.5, 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1500); // kept[floor(0.5 * 3001)]
    EXPECT_EQ(c, 3000); // fraction 1: the largest kept value
    // Fractions outside 0 to 1 act like the nearest limit. For 0.999 the index is floor(2997.999)
    // = 2997.
    GetPercentileLevels(p, a, b, c, -0.5, 0.999, 7);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2997);
    EXPECT_EQ(c, 3000);
    float low, high;
    GetPercentileRange(p, low, high, 0.1, 0.9);
    EXPECT_EQ(low, 300);
    EXPECT_EQ(high, 2700);
}

TEST(BWImage, PercentileLevelsOfALargePlaneUseEvenlySpacedSamples) {
    // 10000 pixels: step 3, samples at 0, 3, ..., 9999 (3334 of them).
    TBWImage p;
    p.SetSize(100, 100);
    // Each pixel holds its own index, so a result shows which sample was taken. For 0.25 that is
    // sample floor(833.5) = 833, with the value 2499.
    for (int i = 0; i < 10000; ++i) p.Data()[i] = static_cast<float>(i);
    float a, b, c;
    GetPercentileLevels(p, a, b, c, 0.25, 0.5, 0.99);
    EXPECT_EQ(a, 3 * std::floor(0.25 * 3334));
    EXPECT_EQ(b, 3 * std::floor(0.5 * 3334));
    EXPECT_EQ(c, 3 * std::floor(0.99 * 3334));
    TBWImage one;
    one.SetSize(1, 1);
    one.Fill(5);
    GetPercentileLevels(one, a, b, c, 0.5, 0.5, 0.5);
    // A single pixel is not enough for levels: the result is 0, not the pixel's 5.
    EXPECT_EQ(b, 0);
}

TEST(BWImage, Centroids) {
    TBWImage p;
    p.SetSize(20, 10);
    p.Fill(1);
    p.SetPixel(5, 3, 11);
    p.SetPixel(7, 3, 11);
    p.SetPixel(6, 5, 21);
    double cx, cy;
    // The background 1 is subtracted first, so the three pixels weigh 10, 10 and 20 and the others
    // nothing. That gives x = 240 / 40 = 6 and y = 160 / 40 = 4.
    p.CentroidInRect({0, 0, 19, 9}, cx, cy, 1);
    EXPECT_DOUBLE_EQ(cx, (10 * 5 + 10 * 7 + 20 * 6) / 40.0);
    EXPECT_DOUBLE_EQ(cy, (10 * 3 + 10 * 3 + 20 * 5) / 40.0);
    p.Centroid(cx, cy, 1);
    EXPECT_DOUBLE_EQ(cx, 6);
    // All below the background: the centre of the clipped rectangle.
    p.CentroidInRect({-4, 2, 30, 5}, cx, cy, 100);
    EXPECT_DOUBLE_EQ(cx, 19 / 2.0);
    EXPECT_DOUBLE_EQ(cy, 3.5);
    p.Centroid(cx, cy, 100);
    EXPECT_DOUBLE_EQ(cx, 9.5);
    EXPECT_DOUBLE_EQ(cy, 4.5);
}

// ---- Histograms and samples ----

TEST(BWImage, HistogramOfIntegerDataHasNoCombGaps) {
    TBWImage p;
    p.SetSize(11, 3);
    FillWith(p, [](int x, int) { return static_cast<float>(x); }); // 0..10, three of each
    // 100 bins and the 2 extra cells that Histogram asks for.
    std::vector<int32_t> bins(102, 12345);
    p.Histogram(bins, 100, 0, 10, false, false);
    // Eleven different values can hit only 11 of the 100 bins directly, so the bins between them
    // must have been filled in.
    for (int i = 0; i < 100; ++i) EXPECT_GT(bins[i], 0) << i;
    const float scale = 99.0f / 10;
    // The value 1 lands in bin round(9.9) = 10 and 3 in round(29.7) = 30. These bins keep their
    // true count in spite of the filling.
    for (int v = 0; v <= 10; ++v) EXPECT_EQ(bins[static_cast<int>(std::nearbyint(v * scale))], 3) << v;
}

TEST(BWImage, HistogramSsePathCountsLikeTheScalarPath) {
    TBWImage p;
    p.SetSize(500, 300);
    FillRandom(p, 12, -50, 1100);
    p.Data()[77] = std::numeric_limits<float>::quiet_NaN();
    std::vector<int32_t> scalar(258), sse(258);
    p.Histogram(scalar, 256, 0, 1000, true, false);
    p.Histogram(sse, 256, 0, 1000, true, true);
    EXPECT_EQ(scalar, sse);
    int64_t total = 0;
    for (int i = 0; i < 256; ++i) total += scalar[i];
    // No pixel is lost: those outside 0 to 1000 and the NaN are counted too.
    EXPECT_EQ(total, p.Count());
}

TEST(BWImage, HistogramRefusesTooSmallArraysAndUnusableLimits) {
    TBWImage p;
    p.Fill(1);
    std::vector<int32_t> bins(11, 7);
    p.Histogram(bins, 10, 0, 10, true, false); // needs binCount + 2
    EXPECT_EQ(bins, std::vector<int32_t>(11, 7));
    bins.assign(12, 7);
    // The span of 6e38 exceeds the largest float, so no finite bin width exists and the array must
    // stay as it was.
    p.Histogram(bins, 10, -3e38, 3e38, true, false);
    EXPECT_EQ(bins[0], 7);
}

TEST(BWImage, SampledHistogramClampsOrSkips) {
    TBWImage p;
    p.SetSize(10, 10);
    for (int i = 0; i < 100; ++i) p.Data()[i] = static_cast<float>(i - 20); // -20..79
    std::vector<int32_t> bins(6, 9);
    // 1000 samples are wanted and only 100 pixels exist, so each one is counted once. With
    // clamping, bin 0 takes -20 to 5 and bin 4 takes 35 to 79. The sixth cell is not written.
    p.SampledHistogram(bins, 5, 1000, 0, 40, true);
    EXPECT_EQ(bins, (std::vector<int32_t>{26, 9, 11, 9, 45, 9})); // bin = round(v / 10), half to even
    // Without clamping, values below 0 or above 40 are skipped, which leaves 0 to 5 and 35 to 40
    // in the end bins.
    p.SampledHistogram(bins, 5, 100, 0, 40, false);
    EXPECT_EQ(bins, (std::vector<int32_t>{6, 9, 11, 9, 6, 9}));
}

TEST(BWImage, SampleSortedIsSortedAndRepeatable) {
    TBWImage p;
    p.SetSize(200, 100);
    FillRandom(p, 3, 0, 1);
    std::vector<float> a(1000), b(1000);
    const int na = SampleSorted(p, a, 500);
    const int nb = SampleSorted(p, b, 500);
    // The number of samples may fall a little short of the 500 asked for, so callers have to use
    // the returned count.
    ASSERT_GT(na, 450);
    EXPECT_EQ(na, nb);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin()));
    EXPECT_TRUE(std::is_sorted(a.begin(), a.begin() + na));
    // A step of at most 4 takes the evenly spaced pixels themselves.
    TBWImage q;
    q.SetSize(10, 2);
    for (int i = 0; i < 20; ++i) q.Data()[i] = static_cast<float>(19 - i);
    // 20 pixels for 5 samples make a step of 4: pixels 0, 4, 8, 12 and 16 hold 19, 15, 11, 7 and
    // 3.
    EXPECT_EQ(SampleSorted(q, a, 5), 5);
    EXPECT_EQ(std::vector<float>(a.begin(), a.begin() + 5), (std::vector<float>{3, 7, 11, 15, 19}));
    EXPECT_EQ(SampleSorted(q, std::span<float>(a.data(), 3), 50), 3); // limited to the target
}

// ---- Geometry ----

TEST(BWImage, FlipsAndFieldSwap) {
    TBWImage p;
    p.SetSize(3, 3);
    FillWith(p, [](int x, int y) { return static_cast<float>(x + 10 * y); });
    p.FlipHorizontal();
    EXPECT_EQ(Pixels(p), (std::vector<float>{2, 1, 0, 12, 11, 10, 22, 21, 20}));
    p.FlipVertical();
    EXPECT_EQ(Pixels(p), (std::vector<float>{22, 21, 20, 12, 11, 10, 2, 1, 0}));
    // Rows 0 and 1 change places; the third row has no partner and stays.
    p.SwapRowPairs();
    EXPECT_EQ(Pixels(p), (std::vector<float>{12, 11, 10, 22, 21, 20, 2, 1, 0}));
}

TEST(BWImage, IntegerShiftsMatchAnOutOfPlaceCopy) {
    TBWImage p;
    p.SetSize(7, 5);
    FillWith(p, [](int x, int y) { return static_cast<float>(1 + x + 10 * y); });
    p.SetOutsideValue(-1);
    // The shift works in place, so rows and pixels must be moved in an order that reads each one
    // before it is overwritten. Both signs in both directions test this. The last two shifts push
    // the whole image out.
    for (auto [dx, dy] : {std::pair{2, 1}, {-3, 2}, {1, -4}, {-1, -1}, {3, 0}, {0, -2}, {9, 0}, {0, 99}}) {
        TBWImage q;
        p.AssignTo(q);
        q.SetOutsideValue(-1);
        q.ShiftInt(dx, dy);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(q.GetPixel(x, y), p.GetPixel(x - dx, y - dy)) << dx << "," << dy << " at " << x << "," << y;
        TBWImage r;
        p.AssignTo(r);
        r.SetOutsideValue(-1);
        r.Shift(true, dx + 0.3, dy - 0.2); // rounded to the same integer shift
        ASSERT_TRUE(SameBits(Pixels(r), Pixels(q)));
    }
}

TEST(BWImage, SubPixelShiftMatchesAnOutOfPlaceBilinearRead) {
    TBWImage p;
    p.SetSize(9, 7);
    FillWith(p, [](int x, int y) { return static_cast<float>(2 * x + 3 * y + 1); });
    for (auto [dx, dy] : {std::pair{0.25, 0.5}, {-0.75, 1.5}, {2.3, -0.4}, {-1.6, -2.2}, {0.5, 0.0}, {0.0, -0.5}}) {
        TBWImage q;
        p.AssignTo(q);
        q.Shift(false, dx, dy);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                // Where the shifted position lies wholly inside, the ramp moves exactly.
                const double sx = x - dx, sy = y - dy;
                // 8 and 6 are the last column and row. Beyond them the outside value is mixed in,
                // and GetBilinear supplies the expected value.
                if (sx >= 0 && sx <= 8 && sy >= 0 && sy <= 6)
                    ASSERT_NEAR(q.GetPixel(x, y), 2 * sx + 3 * sy + 1, 1e-4) << dx << "," << dy << " at " << x << "," << y;
                else
                    ASSERT_NEAR(q.GetPixel(x, y), p.GetBilinear(sx, sy), 1e-4) << dx << "," << dy << " at " << x << "," << y;
            }
    }
}

TEST(BWImage, InterpolatedRowsAndColumns) {
    TBWImage p;
    p.SetSize(3, 3);
    FillWith(p, [](int x, int y) { return static_cast<float>(x + 10 * y); });
    // The row is replaced by the mean of its two neighbours, at column 2 (2 + 22) / 2 = 12.
    p.InterpolateRow(1);
    EXPECT_EQ(p.GetPixel(2, 1), 12);
    p.InterpolateRow(0); // the outside value 0 stands in below
    EXPECT_EQ(p.GetPixel(1, 0), 5.5f);
    p.InterpolateColumn(2);
    // Column 3 does not exist, so 21 from column 1 is averaged with the outside value 0.
    EXPECT_EQ(p.GetPixel(2, 2), 10.5f);
}

// ---- Raw samples ----

TEST(BWImage, SixteenBitSamplesGiveTheSameValuesInBothByteOrders) {
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321};
    TBWImage little, big;
    little.SetSize(7, 1);
    big.SetSize(7, 1);
    // The 14 bytes lie packed at the start of the pixel memory. Converting in place widens each
    // sample from 2 to 4 bytes, so no sample may be overwritten before it has been read.
    std::memcpy(little.Data(), samples.data(), 14);
    for (int i = 0; i < 7; ++i) {
        const int16_t swapped = SwapBytes16Signed(samples[i]);
        std::memcpy(reinterpret_cast<char*>(big.Data()) + 2 * i, &swapped, 2);
    }
    little.ConvertInt16(false);
    big.ConvertInt16(true);
    EXPECT_EQ(Pixels(little), (std::vector<float>{0, 1, -1, 32767, -32768, 1234, -4321}));
    EXPECT_EQ(Pixels(big), Pixels(little));

    std::memcpy(little.Data(), samples.data(), 14);
    little.ConvertUInt16(false);
    // The same bits read without a sign: -1 becomes 65535 and -4321 becomes 65536 - 4321 = 61215.
    EXPECT_EQ(Pixels(little), (std::vector<float>{0, 1, 65535, 32767, 32768, 1234, 61215}));
}

TEST(BWImage, ByteAndThirtyTwoBitSamples) {
    TBWImage p;
    p.SetSize(5, 1);
    const uint8_t bytes[5] = {0, 1, 127, 200, 255};
    std::memcpy(p.Data(), bytes, 5);
    p.ConvertUInt8();
    EXPECT_EQ(Pixels(p), (std::vector<float>{0, 1, 127, 200, 255}));

    const int32_t words[5] = {-2, 70000, 0, 2147483647, -2147483647 - 1};
    for (int i = 0; i < 5; ++i) {
        const uint32_t be = SwapBytes32(static_cast<uint32_t>(words[i]));
        std::memcpy(p.Data() + i, &be, 4);
    }
    TBWImage u;
    p.AssignTo(u);
    p.ConvertInt32(true);
    // A float holds 24 significant bits, so 2147483647 comes out as 2147483648.
    EXPECT_EQ(Pixels(p), (std::vector<float>{-2, 70000, 0, 2147483648.0f, -2147483648.0f}));
    u.ConvertUInt32(true);
    EXPECT_EQ(Pixels(u), (std::vector<float>{4294967294.0f, 70000, 0, 2147483647.0f, 2147483648.0f}));

    const float value = -1.25f;
    const uint32_t be = SwapBytes32(std::bit_cast<uint32_t>(value));
    // The swapped bits are copied as an integer, because as a float they might form a NaN or
    // another odd value.
    std::memcpy(p.Data(), &be, 4);
    p.SwapFloat32();
    EXPECT_EQ(p.Data()[0], value);
}

TEST(BWImage, ImportedRowsHonourThePaddingAndTheSourceLength) {
    TBWImage p;
    p.SetSize(3, 2);
    // Rows of three 16-bit samples padded to 8 bytes.
    const std::vector<uint8_t> padded = {1, 0, 2, 0, 0xFF, 0xFF, 9, 9, 4, 0, 5, 0, 6, 0};
    // The second row starts at byte 8, past the two padding bytes 9, 9. The last row needs no
    // padding, so 8 + 6 = 14 bytes are enough.
    ASSERT_TRUE(ImportInt16Rows(p, padded, true, true));
    EXPECT_EQ(Pixels(p), (std::vector<float>{1, 2, -1, 4, 5, 6}));
    ASSERT_TRUE(ImportInt16Rows(p, padded, false, true));
    EXPECT_EQ(p.Data()[2], 65535);
    p.Fill(0);
    // One byte too few: the import is refused as a whole, and no row is stored.
    EXPECT_FALSE(ImportInt16Rows(p, std::span(padded).first(13), true, true));
    EXPECT_EQ(p.Sum(), 0);
    std::vector<uint8_t> words(24);
    const int32_t w[6] = {-1, 2, 3, 4, 5, 6};
    std::memcpy(words.data(), w, 24);
    ASSERT_TRUE(ImportInt32Rows(p, words, true));
    EXPECT_EQ(Pixels(p), (std::vector<float>{-1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(ImportInt32Rows(p, std::span(words).first(20), true));
}

TEST(BWImage, ChannelIndexFromTheTag) {
    TBWImage p;
    int index, count;
    // Tag 0 means a plane on its own; tags 1 to 3 are the channels 0 to 2 of three.
    for (auto [tag, i, n] : {std::tuple{0, 0, 1}, {1, 0, 3}, {2, 1, 3}, {3, 2, 3}}) {
        p.SetTag(tag);
        p.GetChannelIndex(index, count);
        EXPECT_EQ(index, i);
        EXPECT_EQ(count, n);
    }
}

TEST(BWImage, WithoutAMaskTheBoundsAreTheWholePlane) {
    TBWImage p;
    p.SetSize(6, 4);
    EXPECT_FALSE(p.HasActiveMask());
    EXPECT_EQ(p.GetActiveMask(), nullptr);
    TPlaneRect r;
    p.GetMaskBounds(r);
    EXPECT_EQ(r.Left, 0);
    // Bottom is the lowest row number and Top the highest, and all four limits are inclusive.
    EXPECT_EQ(r.Bottom, 0);
    EXPECT_EQ(r.Right, 5);
    EXPECT_EQ(r.Top, 3);
    int64_t first, last;
    p.GetMaskIndexRange(first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 23);
    TBWImage u;
    u.SetSize(6, 4);
    u.Fill(2);
    p.Fill(1);
    p.MaskBlend(u); // no mask: nothing
    EXPECT_EQ(p.Sum(), 24);
}

// ---- Mask link ----

namespace {
// A processed plane of fives linked to a mask that starts all zero, and an unprocessed plane of
// ones, so a result tells which plane it came from. The plane keeps the mask's address, so the
// struct has to stay where it was built.
struct MaskedPlanes {
    TBWImage processed, unprocessed;
    TQMask mask;
    MaskedPlanes(int w, int h) {
        processed.SetSize(w, h);
        unprocessed.SetSize(w, h);
        processed.Fill(5);
        unprocessed.Fill(1);
        mask.SetSize(w, h);
        mask.Allocate();
        processed.SetMask(&mask);
    }
};
} // namespace

TEST(BWImage, MaskBlendWithOneSelectedPixelChangesOnlyThatPixel) {
    MaskedPlanes m(9, 7);
    m.mask.SetValue(4, 3, 65535);
    ASSERT_TRUE(m.processed.HasActiveMask());
    EXPECT_EQ(m.processed.GetActiveMask(), &m.mask);
    m.processed.MaskBlend(m.unprocessed);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(m.processed.GetPixel(x, y), x == 4 && y == 3 ? 5 : 1) << x << "," << y;
}

TEST(BWImage, MaskBlendRowsCoversTheSelectionRowsAndTheMargin) {
    for (int margin : {0, 1, 3}) {
        MaskedPlanes m(6, 10);
        m.mask.SetValue(2, 5, 32768);
        // Blends only the rows of the selection widened by the margin. Rows further away are not
        // touched and keep their processed 5 although their mask is 0.
        m.processed.MaskBlendRows(m.unprocessed, margin);
        const float soft = 5 * (32768 / 65535.0f) + 1 * (1 - 32768 / 65535.0f);
        for (int y = 0; y < 10; ++y) {
            const bool inBand = std::abs(y - 5) <= margin;
            EXPECT_EQ(m.processed.GetPixel(2, y), y == 5 ? soft : (inBand ? 1 : 5)) << margin << " row " << y;
            EXPECT_EQ(m.processed.GetPixel(0, y), inBand ? 1 : 5) << margin << " row " << y;
        }
    }
}

TEST(BWImage, AnAllZeroMaskSelectsNothing) {
    MaskedPlanes m(8, 4);
    ASSERT_TRUE(m.processed.HasActiveMask());
    TPlaneRect r;
    m.processed.GetMaskBounds(r);
    EXPECT_TRUE(r.Empty());
    int64_t first, last;
    m.processed.GetMaskIndexRange(first, last);
    // An empty selection is given as a range whose end lies before its start, so a loop from first
    // to last does nothing.
    EXPECT_LT(last, first);
    m.processed.MaskBlendRows(m.unprocessed, 0);
    EXPECT_EQ(m.processed.Sum(), 32); // every pixel keeps its unprocessed value
}

TEST(BWImage, MaskBoundsAndIndexRange) {
    MaskedPlanes m(10, 8);
    m.mask.SetValue(3, 2, 100);
    m.mask.SetValue(6, 4, 100);
    TPlaneRect r;
    m.processed.GetMaskBounds(r);
    EXPECT_EQ(r.Left, 3);
    EXPECT_EQ(r.Bottom, 2);
    EXPECT_EQ(r.Right, 6);
    EXPECT_EQ(r.Top, 4);
    int64_t first, last;
    m.processed.GetMaskIndexRange(first, last);
    // The range covers whole rows: row 2 starts at 2 * 10 = 20 and row 4 ends at 4 * 10 + 9 = 49.
    // It therefore includes pixels outside the columns 3 to 6.
    EXPECT_EQ(first, 20);
    EXPECT_EQ(last, 49);
}

TEST(BWImage, OnlyAMaskOfThePlanesSizeWithDataIsActive) {
    TBWImage p;
    p.SetSize(5, 5);
    TQMask mask;
    mask.SetSize(5, 5);
    // The link is set once. The later changes to the mask show through it, so its state is looked
    // up at each question.
    p.SetMask(&mask);
    EXPECT_FALSE(p.HasActiveMask()); // no data: no selection
    mask.SetSize(5, 6);
    mask.Allocate();
    EXPECT_FALSE(p.HasActiveMask());
    EXPECT_EQ(p.GetActiveMask(), nullptr);
    mask.SetSize(5, 5);
    mask.Allocate();
    EXPECT_TRUE(p.HasActiveMask());
}

TEST(BWImage, MaskedStoreBlendsThroughTheOpacity) {
    MaskedPlanes m(4, 4);
    m.mask.SetValue(1, 1, 65535);
    m.mask.SetValue(2, 1, 13107); // one fifth
    SetPixelMasked(m.processed, 0, 1, true, 100); // mask 0: unchanged
    SetPixelMasked(m.processed, 1, 1, true, 100);
    SetPixelMasked(m.processed, 2, 1, true, 100);
    // With the flag false the mask is passed over, and the value is stored although the mask is 0
    // here.
    SetPixelMasked(m.processed, 3, 1, false, 100);
    EXPECT_EQ(m.processed.GetPixel(0, 1), 5);
    EXPECT_EQ(m.processed.GetPixel(1, 1), 100);
    // 13107 / 65535 is 0.2, so the old value keeps four fifths: 4 + 20 = 24.
    EXPECT_FLOAT_EQ(m.processed.GetPixel(2, 1), 5 * 0.8f + 100 * 0.2f);
    EXPECT_EQ(m.processed.GetPixel(3, 1), 100);
}

TEST(BWImage, ParallelMaskBlendGivesTheSameBitsForEveryThreadCount) {
    MaskedPlanes m(kBigWidth, kBigHeight);
    FillRandom(m.processed, 21, 0, 1000);
    FillRandom(m.unprocessed, 22, 0, 1000);
    std::mt19937 rng(23);
    for (int y = 100; y < 900; ++y)
        for (int x = 0; x < kBigWidth; x += 3) m.mask.SetValue(x, y, static_cast<uint16_t>(rng() % 65536));
    const std::vector<float> u = Pixels(m.unprocessed);
    std::vector<float> expected = Pixels(m.processed);
    // Selection rows 100..899 and 10 rows of margin on both sides.
    for (int64_t i = int64_t{90} * kBigWidth; i < int64_t{910} * kBigWidth; ++i) {
        const float w = m.mask.Values()[i] / 65535.0f;
        // Uses the same float weight and the same order of steps as the blend, since the
        // comparison is by bits.
        expected[i] = expected[i] * w + u[i] * (1 - w);
    }
    const std::vector<float> before = Pixels(m.processed);
    for (int threads : {1, 2, 8}) {
        ThreadCountGuard guard(threads);
        // The blend overwrites its input, so the processed plane is put back before each thread
        // count.
        std::copy(before.begin(), before.end(), m.processed.Data());
        m.processed.MaskBlendRows(m.unprocessed, 10);
        ASSERT_TRUE(SameBits(Pixels(m.processed), expected)) << threads;
    }
}
