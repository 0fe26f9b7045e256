#include "engine/CombineFiles.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "tests/core/FitsTestFiles.h"
#include "tests/engine/AstrometryTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes a 16-bit FITS file of one value (the third pixel value + 50) and returns its name.
std::string WriteFrame(const TTempFolder& folder, int index, int value, bool colour, int width = 3) {
    std::vector<std::string> extra = {"OBJECT  = 'frame " + std::to_string(index) + "'"};
    const int planes = colour ? 3 : 1;
    std::string data;
    for (int i = 0; i < width * 2 * planes; ++i) {
        const int v = i == 2 ? value + 50 : value;
        data += static_cast<char>(v >> 8);
        data += static_cast<char>(v & 255);
    }
    data.resize((data.size() + 2879) / 2880 * 2880, 0);
    std::vector<int> sizes = {width, 2};
    if (colour) sizes.push_back(3);
    const std::string name = folder.Path() + "f" + std::to_string(index) + ".fit";
    std::ofstream(name, std::ios::binary) << FitsBytes(GeometryCards(16, sizes, extra), data);
    return name;
}

} // namespace

TEST(CombineFiles, MedianAndClippedMeanOfTheListWithTheFirstHeader) {
    TTempFolder folder;
    std::string list;
    const int values[] = {10, 13, 40, 11};
    for (int i = 0; i < 4; ++i) list += WriteFrame(folder, i, values[i], false) + (i == 1 ? "\r\n\n" : "\n");
    for (bool clippedMean : {false, true}) {
        SCOPED_TRACE(clippedMean);
        auto image = CombineFilesSigma(list, folder.Path(), 500, clippedMean);
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->IsColor());
        // Median: the upper middle of 10, 11, 13, 40. Clipped mean at 1.8: lo 11, hi 13, half width 7,
        // 40 becomes 12: 46 / 4 = 11.5, rounded to even.
        EXPECT_EQ(image->Plane1().Data()[0], clippedMean ? 12 : 13);
        EXPECT_EQ(image->Plane1().Data()[2], clippedMean ? 62 : 63);
        EXPECT_EQ(GetFitsString(image->Header(), "OBJECT"), "frame 0");
        EXPECT_EQ(GetFitsReal(image->Header(), "NCOMBINE"), 4);
    }
}

// Float FITS flats normalised to about 0.5: the median and sigma masters keep that level instead of
// rounding it to 0 or 1.
TEST(CombineFiles, MastersOfFloatFramesKeepFloats) {
    TTempFolder folder;
    std::string list;
    const float levels[] = {0.52f, 0.2f, 0.8f, 0.47f, 0.5f, 0.49f, 0.51f};
    for (int i = 0; i < 7; ++i) {
        std::string data;
        for (int p = 0; p < 6; ++p) {
            const uint32_t bits = std::bit_cast<uint32_t>(levels[i] + 0.001f * static_cast<float>(p));
            for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>(bits >> shift & 255);
        }
        data.resize(2880, 0);
        const std::string name = folder.Path() + "flat" + std::to_string(i) + ".fit";
        std::ofstream(name, std::ios::binary) << FitsBytes(GeometryCards(-32, {3, 2}), data);
        list += name + "\n";
    }
    for (bool clippedMean : {false, true}) {
        SCOPED_TRACE(clippedMean);
        auto image = CombineFilesSigma(list, folder.Path(), 500, clippedMean);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->RealFloat);
        // Median 0.5; clipped: lo 0.49, hi 0.51, half width 0.036, 0.2 and 0.8 count as 0.5.
        const double expected = clippedMean ? (0.52 + 0.47 + 0.5 * 3 + 0.49 + 0.51) / 7 : 0.5;
        EXPECT_NEAR(image->Plane1().Data()[0], expected, 1e-6);
        EXPECT_NEAR(image->Plane1().Data()[5], expected + 0.005, 1e-6);
    }
}

TEST(CombineFiles, FailsOnABadList) {
    TTempFolder folder;
    const std::string mono = WriteFrame(folder, 0, 5, false);
    const std::string colour = WriteFrame(folder, 1, 5, true);
    const std::string missing = folder.Path() + "missing.fit";
    for (const std::string& list : {std::string(), std::string("\n \n"), mono + "\n" + colour, mono + "\n" + missing}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(CombineFilesSigma(list, folder.Path(), 500, false), nullptr);
    }
    // A missing spill folder fails only once a frame has to be spilled.
    const std::string wide = WriteFrame(folder, 2, 5, false, 1000);
    EXPECT_NE(CombineFilesSigma(wide + "\n" + wide, folder.Path() + "none/", 500, false), nullptr);
    EXPECT_EQ(CombineFilesSigma(wide + "\n" + wide, folder.Path() + "none/", 0, false), nullptr);
}

TEST(CombineFiles, UsesTheFirstThousandFiles) {
    TTempFolder folder;
    std::string list;
    for (int i = 0; i < 1200; ++i) list += WriteFrame(folder, i, i, false) + "\n";
    auto image = CombineFilesSigma(list, folder.Path(), 500, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Plane1().Data()[0], 500);
    EXPECT_EQ(GetFitsReal(image->Header(), "NCOMBINE"), 1000);
}
