// The PNG codec against pictures of Pillow and ImageMagick, the row filters, the FITS_HEADER text
// chunk, and the mask and PNG-FITS writers checked with pngcheck.
#include "core/uPng.h"

#include "RasterTestSupport.h"
#include "TempHome.h"
#include "core/ImaColor.h"
#include "core/ImaFitsKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <zlib.h>

namespace {

bool HavePngcheck() { return std::system("pngcheck -h >/dev/null 2>&1") != 127 * 256; }

bool PngcheckPasses(const std::string& path) { return std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()) == 0; }

TQImage& Read(TQImage& image, const std::string& name) {
    ReadPngImage(RasterFixture(name), nullptr, image);
    return image;
}

void AppendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<uint8_t>(n >> s));
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    const uint32_t crc = PngCrc(type, data.data(), data.size());
    for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<uint8_t>(crc >> s));
}

} // namespace

TEST(PngCodec, PaethPredictorPicksTheNearestNeighbour) {
    struct Case {
        int left, up, upperLeft, expected;
    };
    for (const Case c : {Case{10, 20, 10, 20}, Case{10, 20, 20, 10}, Case{10, 10, 10, 10}, Case{50, 60, 40, 60},
                         Case{0, 0, 255, 0}, Case{100, 200, 140, 140}, Case{5, 5, 0, 5}})
        EXPECT_EQ(PaethPredictor(c.left, c.up, c.upperLeft), c.expected) << c.left << " " << c.up << " " << c.upperLeft;
}

TEST(PngCodec, EveryFilterUndoesItself) {
    std::mt19937 random(7);
    for (const int colorType : {0, 2, 4, 6})
        for (const int depth : {8, 16})
            for (int filter = 0; filter <= 4; ++filter) {
                TPNGManager png;
                png.Width = 5;
                png.Height = 4;
                png.BitDepth = depth;
                png.ColorType = colorType;
                ASSERT_TRUE(png.AllocateImage());
                for (int64_t i = 0; i < png.BufferSize(); ++i) png.Pixels()[i] = static_cast<uint8_t>(random());
                for (int y = 0; y < png.Height; ++y) png.Pixels()[y * png.RowLength()] = 0;
                const std::vector<uint8_t> original(png.Pixels(), png.Pixels() + png.BufferSize());
                png.FilterRows(filter);
                png.UnfilterRows();
                for (int y = 0; y < png.Height; ++y) png.Pixels()[y * png.RowLength()] = 0;
                EXPECT_EQ(std::vector<uint8_t>(png.Pixels(), png.Pixels() + png.BufferSize()), original)
                    << colorType << " " << depth << " " << filter;
            }
}

TEST(PngReader, GreyPicturesOfSixteenBits) {
    TQImage image;
    Read(image, "png_gray16.png");
    ASSERT_EQ(image.StatusFlags, sfRecognised);
    ASSERT_FALSE(image.IsColor());
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) EXPECT_EQ(TopPixel(image.Plane1(), x, y), Grey16(x, y));
    EXPECT_EQ(GetFitsReal(image.Header(), "BITPIX"), 16);
}

TEST(PngReader, GreyAndAlphaKeepsTheAlphaInTheMask) {
    TQImage image;
    Read(image, "png_graya16.png");
    ASSERT_EQ(image.StatusFlags, sfRecognised);
    const int grey[2][3] = {{0, 1000, 65535}, {256, 4660, 30000}};
    const int alpha[2][3] = {{65535, 32768, 0}, {1, 255, 40000}};
    ASSERT_TRUE(image.GetMask().IsAllocated());
    EXPECT_TRUE(image.GetMask().Modified());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(TopPixel(image.Plane1(), x, y), grey[y][x]);
            EXPECT_EQ(image.GetMask().GetValue(x, 1 - y), alpha[y][x]);
        }
}

TEST(PngReader, PalettesAndPackedSamples) {
    struct Case {
        const char* name;
        bool colour;
        int (*red)(int x, int y);
        int (*green)(int x, int y);
    };
    static const int kPalette2[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 250, 250}};
    const Case cases[] = {
        {"png_palette2.png", true, [](int x, int y) { return kPalette2[(x + y) % 4][0]; },
         [](int x, int y) { return kPalette2[(x + y) % 4][1]; }},
        {"png_palette8.png", true, [](int x, int y) { return Grey8(x, y); }, [](int x, int y) { return 255 - Grey8(x, y); }},
        // Entry 0 white, entry 1 black: bit 0 selects the brighter entry.
        {"png_palette1.png", true, [](int x, int y) { return (x + y) % 2 == 0 ? 255 : 0; },
         [](int x, int y) { return (x + y) % 2 == 0 ? 255 : 0; }},
        {"png_gray1.png", false, [](int x, int y) { return (x + 2 * y) % 3 == 0 ? 255 : 0; },
         [](int x, int y) { return (x + 2 * y) % 3 == 0 ? 255 : 0; }},
    };
    for (const Case& c : cases) {
        TQImage image;
        Read(image, c.name);
        ASSERT_EQ(image.StatusFlags, sfRecognised | sfRasterPicture | sfSamples8Bit) << c.name;
        ASSERT_EQ(image.IsColor(), c.colour) << c.name;
        for (int y = 0; y < kFixtureHeight; ++y)
            for (int x = 0; x < kFixtureWidth; ++x) {
                EXPECT_EQ(TopPixel(image.RedPlane(), x, y), c.red(x, y)) << c.name << " " << x << "," << y;
                EXPECT_EQ(TopPixel(image.Plane1(), x, y), c.green(x, y)) << c.name << " " << x << "," << y;
            }
    }
}

TEST(PngReader, InterlacedPicturesGoThroughFreeImage) {
    TQImage plain, interlaced;
    Read(plain, "png_rgb8.png");
    Read(interlaced, "png_interlaced.png");
    TPNGManager png;
    EXPECT_FALSE(png.ReadPixels(RasterFixture("png_interlaced.png")));
    ASSERT_TRUE(interlaced.StatusFlags & sfRecognised);
    EXPECT_FALSE(interlaced.StatusFlags & sfHeaderKeys);
    ASSERT_TRUE(interlaced.IsColor());
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            int r, g, b;
            Rgb8(x, y, r, g, b);
            EXPECT_EQ(TopPixel(plain.RedPlane(), x, y), r);
            EXPECT_EQ(TopPixel(plain.BluePlane(), x, y), b);
            for (int index = 1; index <= 3; ++index)
                EXPECT_EQ(interlaced.Plane(index)->GetPixel(x, y), plain.Plane(index)->GetPixel(x, y));
        }
}

TEST(PngReader, TheFirstFitsHeaderChunkRebuildsTheHeader) {
    TQImage image;
    Read(image, "png_texts.png");
    ASSERT_EQ(image.StatusFlags, sfRecognised | sfHeaderKeys);
    EXPECT_EQ(GetFitsString(image.Header(), "OBJECT"), "M 42");
    EXPECT_EQ(GetFitsReal(image.Header(), "EXPTIME"), 12.5);
    // The last card has no line end and is lost.
    EXPECT_FALSE(HasFitsKey(image.Header(), "LASTCARD"));
    EXPECT_EQ(GetFitsReal(image.Header(), "NAXIS1"), 4);
    EXPECT_EQ(TopPixel(image.Plane1(), 3, 2), Grey8(3, 2));
}

TEST(PngReader, BrokenFilesGiveStatusBitsNotGarbage) {
    TTempHome home;
    const std::string path = home.root + "cut.png";
    // A valid chunk structure whose data inflate to only two of the three rows.
    std::vector<uint8_t> rows(2 * 5, 7), packed(64);
    for (int i = 0; i < 2; ++i) rows[i * 5] = 0;
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, rows.data(), rows.size()), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(file, "IHDR", {0, 0, 0, 4, 0, 0, 0, 3, 8, 0, 0, 0, 0});
    AppendChunk(file, "IDAT", packed);
    AppendChunk(file, "IEND", {});
    WriteRasterFile(path, file);
    TPNGManager png;
    EXPECT_TRUE(png.ReadHeader(path));
    EXPECT_FALSE(png.ReadPixels(path));
    TQImage image;
    ReadPngImage(path, nullptr, image);
    EXPECT_TRUE(image.StatusFlags & sfFailed);
    EXPECT_FALSE(image.StatusFlags & sfRecognised);

    WriteRasterFile(path, std::vector<uint8_t>(100, 'x'));
    TQImage other;
    ReadPngImage(path, nullptr, other);
    EXPECT_EQ(other.StatusFlags, sfFailed | sfTooLarge);
}

TEST(PngWriter, PngFitsKeepsValuesAndHeaderCards) {
    TTempHome home;
    struct Case {
        bool colour;
        float values[4];
        int depth;
        float expected[4];
    };
    for (const Case& c : {Case{false, {0, 17, 255, 3}, 8, {0, 17, 255, 3}},
                          Case{false, {-5, 300.5, 70000, 1001.5}, 16, {0, 300, 65535, 1002}},
                          Case{true, {1, 2, 254, 40000}, 16, {1, 2, 254, 40000}}}) {
        TQImage image;
        image.Allocate(2, 2, c.colour);
        for (int i = 0; i < 4; ++i) image.SetPixelRGB(i % 2, i / 2, c.values[i] + 1, c.values[i], c.values[i] / 2);
        image.WriteGeometry();
        SetFitsString(image.Header(), "OBJECT", "M 31", true);
        const std::string path = home.root + "fits.png";
        ASSERT_TRUE(SavePngFits(image, path));
        if (HavePngcheck()) {
            EXPECT_TRUE(PngcheckPasses(path));
        }
        TPNGManager png;
        ASSERT_TRUE(png.ReadHeader(path));
        EXPECT_EQ(png.BitDepth, c.depth);
        EXPECT_EQ(png.ColorType, c.colour ? 2 : 0);
        EXPECT_TRUE(png.HeaderText.starts_with(std::string("FITS_HEADER\0", 12)));
        EXPECT_NE(png.HeaderText.find("OBJECT  = 'M 31"), std::string::npos);
        EXPECT_TRUE(png.HeaderText.ends_with("END\n"));

        TQImage back;
        ReadPngImage(path, nullptr, back);
        ASSERT_EQ(back.StatusFlags, sfRecognised | sfHeaderKeys);
        EXPECT_EQ(GetFitsString(back.Header(), "OBJECT"), "M 31");
        EXPECT_EQ(back.IsColor(), c.colour);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(back.Plane1().GetPixel(i % 2, i / 2), c.expected[i]) << i;
    }
}

TEST(PngWriter, MasksAsGreyPicturesOfEightAndSixteenBits) {
    TTempHome home;
    TQMask mask;
    mask.SetSize(3, 2);
    mask.Allocate();
    const uint16_t values[6] = {0, 255, 256, 40000, 65535, 1000};
    for (int i = 0; i < 6; ++i) mask.SetValue(i % 3, i / 3, values[i]);
    for (const int bits : {8, 16}) {
        const std::string path = home.root + "mask.png";
        ASSERT_TRUE(SaveMaskAsPng(mask, path, bits));
        if (HavePngcheck()) {
            EXPECT_TRUE(PngcheckPasses(path));
        }
        TQImage back;
        ReadPngImage(path, nullptr, back);
        ASSERT_TRUE(back.StatusFlags & sfRecognised);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(back.Plane1().GetPixel(i % 3, i / 3), bits == 8 ? values[i] / 256 : values[i]);
    }
    EXPECT_FALSE(SaveMaskAsPng(mask, home.root + "bad.png", 12));
    EXPECT_FALSE(SaveMaskAsPng(mask, "/nonexistent-folder/m.png", 8));
}
