#include "core/uCameraFormats.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/uVelmorix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string WriteFixture(const std::string& name, const std::string& bytes) {
    const std::string path = (fs::temp_directory_path() / ("velmorix-camera-" + std::to_string(::getpid()) + name)).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST(TextMatrixReader, ReadsRowsFromTheBottomAndColourTriples) {
    const std::string path = WriteFixture("a.txt", " 2 \r\n2\r\ncolor\r\n1 2 3\r\n4.5 -5 6E2\r\n7 8 9\r\n10 11 12\r\n");
    TQImage image;
    ReadTextMatrixImage(path, nullptr, image);
    fs::remove(path);
    ASSERT_TRUE(image.StatusFlags & sfRecognised);
    ASSERT_TRUE(image.IsColor());
    float r = 0, g = 0, b = 0;
    image.GetPixelRGB(1, 0, r, g, b);
    EXPECT_EQ(r, 4.5f);
    EXPECT_EQ(g, -5.0f);
    EXPECT_EQ(b, 600.0f);
    image.GetPixelRGB(0, 1, r, g, b);
    EXPECT_EQ(r, 7.0f);
    EXPECT_EQ(GetFitsReal(image.Header(), "BITPIX"), 32);
}

TEST(TextMatrixReader, FractionsMakeTheMatrixRealFloat) {
    const struct {
        const char* text;
        bool realFloat;
        float minimum;
    } cases[] = {
        {"2\n1\nMONO\n1.25\n3\n", true, 1.25f},
        {"1\n2\n\n-4\n3E1\n", false, -4.0f},
        {"1\n1\nCOLOR\n7 8.5 9\n", true, 7.0f},
    };
    for (const auto& c : cases) {
        const std::string path = WriteFixture("f.txt", c.text);
        TQImage image;
        ReadTextMatrixImage(path, nullptr, image);
        fs::remove(path);
        ASSERT_TRUE(image.StatusFlags & sfRecognised) << c.text;
        EXPECT_EQ(image.RealFloat, c.realFloat) << c.text;
        image.CalcMinMax();
        EXPECT_EQ(image.Minimum, c.minimum) << c.text;
        EXPECT_EQ(GetFitsReal(image.Header(), "BITPIX"), 32) << c.text;
    }
}

TEST(TextMatrixReader, LeavesOtherTextFilesAlone) {
    for (const char* text : {"2\n2\nPICTURE\n1\n2\n3\n4\n", "0\n2\nMONO\n", "star file\n"}) {
        const std::string path = WriteFixture("b.txt", text);
        TQImage image;
        ReadTextMatrixImage(path, nullptr, image);
        fs::remove(path);
        EXPECT_EQ(image.StatusFlags, 0u) << text;
    }
}

TEST(CustomRawReader, SkipsTheFourthSampleOfByteSwappedPixels) {
    const TRawOptions saved = Options().Raw;
    TRawOptions& raw = Options().Raw;
    raw.Kind = 4;
    raw.BitsKind = 1;
    raw.UnsignedValues = true;
    raw.EndianPC = false;
    raw.DimX = 2;
    raw.DimY = 1;
    raw.DimHeader = 3;
    raw.FileExt = "*.dat;*.RAW";
    const std::string path = WriteFixture("c.raw", std::string("hdr\x01\x02\x00\x03\x00\x04\x99\x99"
                                                               "\x00\x05\x00\x06\x00\x07\x99\x99",
                                                               19));
    TQImage image;
    ReadCustomRaw(path, image);
    Options().Raw = saved;
    fs::remove(path);
    ASSERT_TRUE(image.StatusFlags & sfRecognised);
    float r = 0, g = 0, b = 0;
    image.GetPixelRGB(0, 0, r, g, b);
    EXPECT_EQ(r, 258.0f);
    EXPECT_EQ(g, 3.0f);
    EXPECT_EQ(b, 4.0f);
    image.GetPixelRGB(1, 0, r, g, b);
    EXPECT_EQ(r, 5.0f);
    EXPECT_EQ(b, 7.0f);
    EXPECT_EQ(GetFitsReal(image.Header(), "BITPIX"), 16);
}
