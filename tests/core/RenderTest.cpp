#include "core/ImaRender.h"
#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    const double span = static_cast<double>(r.high) - r.low;
    while (static_cast<int>(v.size()) < count) {
        const double f = (LcgRandom(1 << 30, seed) / double(1 << 30)) * 1.4 - 0.2;
        v.push_back(static_cast<float>(r.low + f * (std::isfinite(span) ? span : 1e30)));
    }
    return v;
}

// A table whose every entry differs from its neighbours, so a wrong step always shows.
std::vector<uint8_t> StepTables() {
    std::vector<uint8_t> t(3 * kVisuLutSize + 16);
    for (int bank = 0; bank < 3; ++bank)
        for (int i = 0; i < kVisuLutSize; ++i) t[bank * kVisuLutSize + i] = static_cast<uint8_t>((i * 37 + bank * 11) % 251 + 1);
    for (int bank = 0; bank < 3; ++bank) {
        t[bank * kVisuLutSize] = 0;
        t[bank * kVisuLutSize + kVisuLutLast] = 255;
    }
    return t;
}

std::vector<uint32_t> GreyPalette() {
    std::vector<uint32_t> p(256);
    for (int i = 0; i < 256; ++i) p[i] = 0x10000u * (255 - i) + 0x100u * i + (i ^ 0x55);
    return p;
}

const TRange kRanges[] = {
    {0, 4095}, {-10, 10}, {0, 0.001f}, {100, 100}, {1e10f, 1e10f}, {-kInf, 50}, {-1e38f, 3e38f}, {5, 4},
};

TRenderJob MakeJob(TRange r, int count, const float* red, const float* green, const float* blue, const uint8_t* table,
                   const uint32_t* palette, uint32_t* output) {
    TRenderJob job;
    job.Count = count;
    job.Low = r.low;
    job.High = r.high;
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
        std::rotate(blue.begin(), blue.begin() + 5, blue.end());
        std::vector<uint32_t> scalar(count), vector(count);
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
        RenderColorRows(a, false);
        RenderColorRowsSSE(b);
        compare("colour");
        EXPECT_EQ(b.Done, 1);
        RenderColorRows(a, true);
        RenderColorRowsSSEInv(b);
        compare("negative");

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
    const float values[8] = {kNaN, kInf, -kInf, 5, kNaN, kInf, -kInf, 5};
    uint32_t out[8];
    TRenderJob job = MakeJob({0, 10}, 8, values, values, values, tables.data(), palette.data(), out);
    const uint8_t mid = tables[2048];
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
    TRenderJob second = job;
    HalveRenderJob(job);
    SecondHalfRenderJob(second);
    EXPECT_EQ(job.Count, 3);
    EXPECT_EQ(second.Count, 4);
    EXPECT_EQ(second.Green, plane + 3);
    EXPECT_EQ(second.Output, out + 3);
    EXPECT_EQ(second.Red, nullptr);
}

TEST(RenderRows, SplitRenderingGivesTheSamePixels) {
    const std::vector<uint8_t> tables = StepTables();
    const TRange r{-10, 10};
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
