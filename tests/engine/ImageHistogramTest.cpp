#include "engine/ImageHistogram.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Colour planes that differ, large enough for the plane workers.
void FillColour(TQImage& image, int width, int height) {
    image.Allocate(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixelRGB(x, y, static_cast<float>((x * 7 + y) % 4096), static_cast<float>((x + y * 3) % 1000),
                              static_cast<float>((x * y) % 4096));
}

} // namespace

TEST(ImageHistogram, TextExportMatchesNumpysCounts) {
    for (const char* name : {"histo_u16", "histo_float"}) {
        TQImage image;
        LoadFitsFile(image, std::string(VELMORIX_TEST_DATA "/histogram/") + name + ".fits");
        ASSERT_EQ(image.StatusFlags & sfFailed, 0u) << name;
        EXPECT_EQ(HistogramText(image), ReadFile(std::string(VELMORIX_TEST_DATA "/histogram/") + name + ".txt"))
            << name;
    }
}

TEST(ImageHistogram, TextOfValuesAtOrBelowMinusAHalfIsTheTitleAlone) {
    TQImage image;
    image.Allocate(3, 2, false);
    image.Fill(-0.5f);
    EXPECT_EQ(HistogramText(image), "ADU - Count\r\n");
    image.SetPixel(0, 0, 0.49f);
    image.SetPixel(1, 0, -0.49f);
    EXPECT_EQ(HistogramText(image), "ADU - Count\r\n0 2\r\n");
}

TEST(ImageHistogram, ColourPlanesCountAsEachPlaneAlone) {
    TQImage image;
    FillColour(image, 1500, 1400);
    ASSERT_TRUE(image.IsColor());
    TImageHistograms counted;
    CountImageHistograms(image, 5000, 0, 4096, counted);
    EXPECT_EQ(counted.BinCount, 2049);
    std::array<int32_t, kMaxHistogramBins + 2> alone{};
    const std::array<int32_t, kMaxHistogramBins + 2>* results[] = {&counted.First, &counted.Second, &counted.Third};
    for (int plane = 1; plane <= 3; ++plane) {
        image.Plane(plane)->Histogram(alone, 2049, 0, 4096, false, false);
        EXPECT_TRUE(std::equal(alone.begin(), alone.begin() + 2049, results[plane - 1]->begin())) << plane;
    }
}

TEST(ImageHistogram, MonochromeLeavesTheColourCountsEmpty) {
    TQImage image;
    image.Allocate(40, 30, false);
    image.Fill(7);
    TImageHistograms counted;
    counted.Second[3] = 9;
    CountImageHistograms(image, 3, 0, 100, counted);
    EXPECT_EQ(counted.BinCount, 10);
    EXPECT_EQ(counted.First[1], 1200); // 7 of 0..100 in 10 bins: round(7 * 9 / 100) = 1
    EXPECT_EQ(counted.Second[3], 0);
}

TEST(ImageHistogram, TransferFunctionFileWritesAndReadsBack) {
    EXPECT_EQ(TransferFunctionText(0, 4095, 0), "Velmorix compressed transfer function\r\n0 4095 0\r\n");
    double low = 0, high = 0;
    int type = 0;
    ASSERT_TRUE(ParseTransferFunction(TransferFunctionText(-12.5f, 1234567.f, -3), low, high, type));
    EXPECT_EQ(low, -12.5);
    EXPECT_EQ(high, 1234567);
    EXPECT_EQ(type, -3);
    struct Case {
        const char* Text;
        bool Reads;
    } cases[] = {
        {"\r\n10 20 1002\r\n", true},
        {"anything\n10\n20\n1.6\n", true},
        {"title\r\n10 word 0\r\n", false},
        {"title\r\nword 20 0\r\n", false},
        {"title\r\n10 20\r\n", false},
        {"10 20 0", false},
        {"title\r\n10 INF 0\r\n", false},
        {"title\r\n10 20 4294967296\r\n", false},
        {"title\r\n10 1e400 0\r\n", false},
    };
    for (const Case& c : cases) {
        low = high = 99;
        type = 99;
        EXPECT_EQ(ParseTransferFunction(c.Text, low, high, type), c.Reads) << c.Text;
        if (!c.Reads) {
            EXPECT_EQ(type, 99) << c.Text;
        }
    }
    ASSERT_TRUE(ParseTransferFunction("anything\n10\n20\n1.6\n", low, high, type));
    EXPECT_EQ(type, 2);
}
