#include "engine/IPRepair.h"

#include "RepairTestSupport.h"
#include "core/ImaBW.h"
#include "core/ImaColor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>
#include <utility>
#include <vector>
#include <xmmintrin.h>

using namespace repair_test;

namespace {

std::pair<int, int> Entry(const TBWImage& map, int i) {
    const uint32_t e = std::bit_cast<uint32_t>(map.Data()[4 + i]);
    return {static_cast<int>(e & 0xFFFF), static_cast<int>(e >> 16)};
}

void SetEntry(TBWImage& map, int i, int x, int y) {
    map.Data()[4 + i] = std::bit_cast<float>(static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x));
}

// Roughly Gaussian noise of the given sigma from the seeded generator (sum of 12 uniforms).
float Noise(uint32_t& seed, float sigma) {
    float sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += static_cast<float>(LcgRandom(100000, seed)) / 100000;
    return (sum - 6) * sigma;
}

void CopyImage(const TQImage& from, TQImage& to) {
    to.Allocate(from.GetWidth(), from.GetHeight(), from.IsColor());
    from.CopyPixelsTo(to);
}

} // namespace

TEST(DefectMap, NewMapsCarryTheMarkersAndNoEntries) {
    const auto map = CreateDefectMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Width(), 768);
    EXPECT_EQ(map->Height(), 768);
    EXPECT_TRUE(IsDefectMap(*map));
    EXPECT_EQ(map->Data()[3], 0);
    TBWImage plane;
    FillPlane(plane, 768, 768, 0);
    EXPECT_FALSE(IsDefectMap(plane));
}

// A tile with 49 positive pixels gives them all in row order; one with 50 only its 5 highest,
// highest first. Entries of row 0 are denormal floats whose bits must survive as they are, also
// under the workers' flush-to-zero state.
TEST(DefectMap, TilesGiveAllTheirPixelsOrTheFiveHighest) {
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040); // flush to zero, denormals are zero
    TBWImage source;
    FillPlane(source, 70, 40, 0);
    std::vector<std::pair<int, int>> first;
    for (int i = 0; i < 49; ++i) {
        const int x = (i * 7) % 32, y = (i * 7) / 32;
        source.SetPixel(x, y, 1 + i);
        first.emplace_back(x, y);
    }
    std::set<std::pair<int, int>> sorted(first.begin(), first.end());
    std::vector<std::pair<int, int>> rowOrder;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (sorted.count({x, y})) rowOrder.emplace_back(x, y);
    for (int i = 0; i < 50; ++i)
        source.SetPixel(32 + i % 32, i / 32, 100.0f + (i * 37) % 50);
    // The tile column beyond the plane's edge at x = 64: outside values are 0, one defect inside.
    source.SetPixel(69, 39, 5);
    const auto map = CreateDefectMap();
    BuildDefectMap(source, *map);
    ASSERT_EQ(map->Data()[3], 49 + 5 + 1);
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ(Entry(*map, i), rowOrder[i]) << i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(source.GetPixel(Entry(*map, 49 + i).first, Entry(*map, 49 + i).second), 149 - i);
    EXPECT_EQ(Entry(*map, 54), std::make_pair(69, 39));
    // Building again appends.
    BuildDefectMap(source, *map);
    EXPECT_EQ(map->Data()[3], 2 * 55);
    EXPECT_EQ(Entry(*map, 55), rowOrder[0]);
    // Repairs find the row-0 entries too: (7, 0) heals from its neighbours.
    TQImage image;
    image.Allocate(70, 40, false);
    image.Fill(7);
    image.Plane1().SetPixel(7, 0, 900);
    ApplyDefectMap(image, *map);
    EXPECT_EQ(image.Plane1().GetPixel(7, 0), 7);
    _mm_setcsr(savedCsr);
}

TEST(ApplyDefectMap, RepairsListedPixelsFromTheirNeighbours) {
    TQImage image;
    image.Allocate(30, 20, false);
    uint32_t seed = 3;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            image.Plane1().SetPixel(x, y, 100 + Noise(seed, 2));
    image.Plane1().SetPixel(10, 10, 5000);
    image.Plane1().SetPixel(0, 0, 4000); // a corner: mirrored neighbours
    TQImage before;
    CopyImage(image, before);
    // Count 0 changes nothing.
    const auto empty = CreateDefectMap();
    ApplyDefectMap(image, *empty);
    EXPECT_EQ(FirstDifference(image.Plane1(), before.Plane1()), "");
    // A plane that is not a map is turned into one: its positive pixels are the defects.
    TBWImage defects;
    FillPlane(defects, 30, 20, 0);
    defects.SetPixel(10, 10, 1);
    defects.SetPixel(0, 0, 1);
    ApplyDefectMap(image, defects);
    const float w = 0.5f * BayerPatternStrength(before.Plane1());
    const TBWImage& p = before.Plane1();
    const float a = (p.GetPixel(8, 10) + p.GetPixel(12, 10) + p.GetPixel(10, 8) + p.GetPixel(10, 12)) * 0.25f;
    const float g = std::min(std::max(p.GetPixel(9, 10), p.GetPixel(11, 10)),
                             std::max(p.GetPixel(10, 9), p.GetPixel(10, 11)));
    EXPECT_FLOAT_EQ(image.Plane1().GetPixel(10, 10), w * a + (1 - w) * g);
    EXPECT_NEAR(image.Plane1().GetPixel(0, 0), 100, 10);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            if ((x != 10 || y != 10) && (x != 0 || y != 0)) {
                ASSERT_EQ(image.Plane1().GetPixel(x, y), p.GetPixel(x, y));
            }
}

// Cell 3 and the entries are data of any image: a count beyond the map's room, and entries outside
// a smaller image, touch nothing outside the image. Unused cells read as entry (0, 0).
TEST(ApplyDefectMap, HugeCountsAndOutsideEntriesStayInsideTheImage) {
    for (bool colour : {false, true}) {
        TQImage image;
        image.Allocate(20, 16, colour);
        for (int pl = 1; pl <= image.PlaneCount(); ++pl)
            FillRandom(*image.Plane(pl), 20, 16, 50 + pl);
        TQImage before;
        CopyImage(image, before);
        const auto map = CreateDefectMap();
        SetEntry(*map, 0, 5, 5);
        SetEntry(*map, 1, 30, 2);
        SetEntry(*map, 2, 3, 40);
        SetEntry(*map, 3, 65535, 65535);
        SetEntry(*map, 4, 19, 15);
        map->Data()[3] = 1e9f;
        ApplyDefectMap(image, *map);
        for (int pl = 1; pl <= image.PlaneCount(); ++pl)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 20; ++x) {
                    const bool listed = (x == 5 && y == 5) || (x == 19 && y == 15) || (x == 0 && y == 0);
                    if (!listed) {
                        ASSERT_EQ(image.Plane(pl)->GetPixel(x, y), before.Plane(pl)->GetPixel(x, y));
                    }
                }
        if (colour) {
            const TBWImage& r = before.RedPlane();
            // Two passes: the second sees the first's repair, the neighbours themselves are unchanged.
            EXPECT_FLOAT_EQ(image.RedPlane().GetPixel(5, 5),
                            (r.GetPixel(4, 5) + r.GetPixel(6, 5) + r.GetPixel(5, 4) + r.GetPixel(5, 6)) *
                                0.25f);
        }
    }
}

TEST(BayerPatternStrength, ZeroForSmoothImagesAndNearOneForRawFrames) {
    TBWImage smooth, raw;
    smooth.SetSize(120, 90);
    raw.SetSize(120, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const float scene = 1 + 0.3f * std::sin(x / 9.0f) * std::cos(y / 13.0f);
            smooth.SetPixel(x, y, 1000 * scene + 3 * x + 2 * y);
            // An RGGB mosaic of an orange scene: red 900, green 500, blue 150.
            const float level = (y % 2 == 0) ? (x % 2 == 0 ? 900 : 500) : (x % 2 == 0 ? 500 : 150);
            raw.SetPixel(x, y, level * scene);
        }
    EXPECT_EQ(BayerPatternStrength(smooth), 0);
    EXPECT_GT(BayerPatternStrength(raw), 0.95f);
    TBWImage line;
    FillPlane(line, 50, 1, 3);
    EXPECT_EQ(BayerPatternStrength(line), 0);
}

// Light = sky + noise + 0.7 x dark, the dark an offset with hot pixels: the factor is found within
// two fine steps, and the image stays as it was.
TEST(OptimizeDarkCoefficient, FindsTheScaleOfTheDark) {
    TQImage light, dark;
    light.Allocate(200, 150, false);
    dark.Allocate(200, 150, false);
    uint32_t seed = 11;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            float d = 200 + Noise(seed, 3);
            if (LcgRandom(20, seed) == 0) d += 1000 + LcgRandom(4000, seed);
            dark.Plane1().SetPixel(x, y, d);
            light.Plane1().SetPixel(x, y, 1000 + Noise(seed, 10) + 0.7f * d);
        }
    TQImage before;
    CopyImage(light, before);
    const double factor = OptimizeDarkCoefficient(light, dark);
    const double bi = before.Plane1().BackgroundMedian(), bd = dark.Plane1().BackgroundMedian();
    const double fineStep = 0.9 * bi / bd / 30 / 30;
    EXPECT_NEAR(factor, 0.7, 2 * fineStep);
    EXPECT_EQ(factor, std::nearbyint(factor * 1000) / 1000);
    EXPECT_EQ(FirstDifference(light.Plane1(), before.Plane1()), "");
    EXPECT_EQ(UndoImage().Id(), light.Id());
    // An all-zero dark still gives a factor.
    dark.Plane1().Fill(0);
    EXPECT_TRUE(std::isfinite(OptimizeDarkCoefficient(light, dark)));
    EXPECT_EQ(FirstDifference(light.Plane1(), before.Plane1()), "");
}

namespace {

// A calibration after the bias: a master of five darks (dark current varying by spread from pixel
// to pixel, plus read noise; hot pixels of hotLevel at 25 places of the middle of the frame) and a
// light holding sky plus factor times the dark current.
struct TDarkCase {
    TQImage Light, Dark;
    TDarkCase(double factor, float sky, float current, float spread, float hotLevel) {
        constexpr int size = 250;
        Light.Allocate(size, size, false);
        Dark.Allocate(size, size, false);
        uint32_t seed = 5;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool hot = x >= 102 && x <= 146 && y >= 102 && y <= 146 && (x - 102) % 11 == 0 &&
                                 (y - 102) % 11 == 0;
                const float dc = (hot ? hotLevel : current) + Noise(seed, spread);
                float master = 0;
                for (int frame = 0; frame < 5; ++frame) master += dc + Noise(seed, 8);
                Dark.Plane1().SetPixel(x, y, master / 5);
                Light.Plane1().SetPixel(x, y, sky + static_cast<float>(factor) * dc + Noise(seed, 8));
            }
    }
};

} // namespace

// Over-subtracted hot pixels fold back onto the sky where |light - t dark| meets the sky level
// again: that second dip of the measure is not the factor (the grid alone gave 0.740 and 1.664
// for the first two). Cases with one clear minimum keep the factor the grid always found.
TEST(OptimizeDarkCoefficient, FindsTheFactorPastTheFoldBackOfHotPixels) {
    struct Case {
        double factor;
        float sky, current, spread, hot;
        double expected, tolerance;
    };
    const Case cases[] = {
        {0.5, 740, 230, 2, 6000, 0.5, 0.0005},     {1.37, 500, 400, 2, 3000, 1.371, 0.0005},
        {0.63, 500, 400, 60, 400, 0.628, 1e-9},    {1.37, 500, 400, 60, 400, 1.364, 1e-9},
    };
    for (const Case& c : cases) {
        TDarkCase frames(c.factor, c.sky, c.current, c.spread, c.hot);
        const double k = OptimizeDarkCoefficient(frames.Light, frames.Dark);
        EXPECT_NEAR(k, c.expected, c.tolerance) << c.factor << " " << c.hot;
    }
}

TEST(BinBandBW, CollapsesTheBandIntoItsStatistic) {
    TBWImage source;
    FillRandom(source, 8, 20, 17);
    struct Case {
        int first, last;
        bool rows, median;
    };
    const Case cases[] = {
        {10, 12, true, false}, {10, 12, true, true}, {2, 5, false, true}, {6, 6, false, false}};
    for (const Case& c : cases) {
        TQImage image;
        image.Allocate(8, 20, false);
        source.CopyDataTo(image.Plane1());
        BinFilter(image, c.first, c.last, c.rows, c.median);
        const int lines = c.rows ? 8 : 20, length = c.rows ? 20 : 8;
        for (int line = 0; line < lines; ++line) {
            std::vector<float> band;
            for (int i = c.first; i <= c.last; ++i)
                band.push_back(c.rows ? source.GetPixel(line, i) : source.GetPixel(i, line));
            std::sort(band.begin(), band.end());
            double sum = 0;
            for (float v : band)
                sum += v;
            const float statistic =
                c.median ? band[(band.size() - 1) / 2] : static_cast<float>(sum / band.size());
            for (int along = 0; along < length; ++along) {
                const float v =
                    c.rows ? image.Plane1().GetPixel(line, along) : image.Plane1().GetPixel(along, line);
                ASSERT_FLOAT_EQ(v, along >= c.first && along <= c.last ? statistic : 0)
                    << c.first << ".." << c.last << " line " << line << " at " << along;
            }
        }
    }
    TBWImage plane;
    FillRandom(plane, 8, 20, 17);
    BinBandBW(plane, 12, 10, true, false);
    EXPECT_EQ(FirstDifference(plane, source), "");
}

TEST(DenoiseFilter, BlendZeroOrFactorZeroCopies) {
    TQImage source;
    source.Allocate(20, 20, true);
    for (int p = 1; p <= 3; ++p)
        FillRandom(*source.Plane(p), 20, 20, 70 + p);
    for (const auto& [factor, blend] : {std::pair{0.0f, 1.0f}, std::pair{2.0f, 0.0f}}) {
        TQImage target;
        target.Allocate(5, 5, false);
        DenoiseFilter(target, source, 3, factor, blend);
        ASSERT_TRUE(target.IsColor());
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(FirstDifference(*target.Plane(p), *source.Plane(p)), "");
    }
}

// Integer data raise a threshold below 1 to 1: a pixel 1 above a flat 10 is averaged with the disc
// (69 values for radius 4, one of them 13 and out of reach); real data keep the threshold 0.
TEST(DenoiseFilter, IntegerDataAverageWithinOne) {
    for (bool realFloat : {false, true}) {
        TQImage source, target;
        source.Allocate(30, 30, false);
        target.Allocate(30, 30, false);
        source.Plane1().Fill(10);
        source.Plane1().SetPixel(15, 15, 11);
        source.Plane1().SetPixel(16, 15, 13);
        source.RealFloat = realFloat;
        DenoiseFilter(target, source, 1, 0.01f, 1);
        EXPECT_FLOAT_EQ(target.Plane1().GetPixel(15, 15), realFloat ? 11 : (11 + 67 * 10.0f) / 68)
            << realFloat;
        EXPECT_EQ(target.Plane1().GetPixel(16, 15), 13);
        EXPECT_EQ(target.Plane1().GetPixel(3, 3), 10);
        // Half blend: halfway between the mean and the pixel.
        DenoiseFilter(target, source, 1, 0.01f, 0.5f);
        EXPECT_FLOAT_EQ(target.Plane1().GetPixel(15, 15), realFloat ? 11 : 0.5f * (11 + 670.0f) / 68 + 5.5f);
    }
}

// In place works from a copy of each plane.
TEST(DenoiseFilter, InPlaceEqualsIntoAnotherImage) {
    TQImage image, other;
    image.Allocate(40, 35, false);
    other.Allocate(40, 35, false);
    FillRandom(image.Plane1(), 40, 35, 90);
    image.RealFloat = true;
    DenoiseFilter(other, image, 2, 0.3f, 0.8f);
    DenoiseFilter(image, image, 2, 0.3f, 0.8f);
    EXPECT_EQ(FirstDifference(image.Plane1(), other.Plane1()), "");
}
