// Readers of TIFF, TGA, JPEG (against djpeg), the clipboard and FreeImage formats, on fixtures of
// ImageMagick and Pillow and on TIFF files built here for the layouts those tools do not write.
#include "RasterTestSupport.h"
#include "TempHome.h"
#include "core/ImaColor.h"
#include "core/ImaFitsKeys.h"
#include "core/ImaReaders.h"
#include "core/LibBitmap.h"
#include "core/LibUiHooks.h"
#include "core/uJpeg.h"
#include "core/uRasters.h"
#include "core/uTga.h"
#include "core/uTiff.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A little-endian TIFF of one directory; entries are (tag, type, count, value), strips follow.
struct TTiffEntry {
    uint16_t tag, type;
    uint32_t count, value;
};

std::vector<uint8_t> BuildTiff(std::vector<TTiffEntry> entries, const std::vector<std::vector<uint8_t>>& strips,
                               bool reverseStrips) {
    std::vector<uint8_t> file = {'I', 'I', '*', 0, 8, 0, 0, 0};
    const auto put16 = [&](uint32_t v) { file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8)); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    const uint32_t directoryBytes = 2 + 12 * (static_cast<uint32_t>(entries.size()) + 1) + 4;
    uint32_t dataStart = 8 + directoryBytes + 4 * static_cast<uint32_t>(strips.size());
    std::vector<uint32_t> offsets(strips.size());
    for (size_t k = 0; k < strips.size(); ++k) {
        const size_t i = reverseStrips ? strips.size() - 1 - k : k;
        offsets[i] = dataStart;
        dataStart += static_cast<uint32_t>(strips[i].size());
    }
    entries.push_back({273, 4, static_cast<uint32_t>(strips.size()),
                       strips.size() == 1 ? offsets[0] : 8 + directoryBytes});
    put16(static_cast<uint32_t>(entries.size()));
    for (const TTiffEntry& e : entries) put16(e.tag), put16(e.type), put32(e.count), put32(e.value);
    put32(0);
    if (strips.size() > 1)
        for (uint32_t o : offsets) put32(o);
    for (size_t k = 0; k < strips.size(); ++k) {
        const size_t i = reverseStrips ? strips.size() - 1 - k : k;
        file.insert(file.end(), strips[i].begin(), strips[i].end());
    }
    return file;
}

std::vector<uint8_t> Samples16(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8));
    return bytes;
}

std::vector<uint8_t> Samples32(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        for (int s = 0; s < 32; s += 8) bytes.push_back(uint8_t(v >> s));
    return bytes;
}

// Pixels of a binary PPM or PGM (djpeg's output), top row first, as R, G, B.
std::vector<uint8_t> ReadPnm(const std::string& path, int& width, int& height) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    file >> magic >> width >> height >> maxValue;
    file.get();
    const int channels = magic == "P6" ? 3 : 1;
    std::vector<uint8_t> data(static_cast<size_t>(width) * height * channels);
    file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (channels == 3) return data;
    std::vector<uint8_t> rgb;
    for (uint8_t v : data) rgb.insert(rgb.end(), {v, v, v});
    return rgb;
}

void ExpectRgbFixture(const TQImage& image, int scale16, const std::string& what) {
    ASSERT_TRUE(image.IsColor()) << what;
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) {
            int r, g, b;
            Rgb8(x, y, r, g, b);
            const int add = scale16 == 1 ? 0 : y;
            EXPECT_EQ(TopPixel(image.RedPlane(), x, y), r * scale16 + add) << what;
            EXPECT_EQ(TopPixel(image.Plane1(), x, y), g * scale16 + add) << what;
            EXPECT_EQ(TopPixel(image.BluePlane(), x, y), b * scale16 + add) << what;
        }
}

} // namespace

TEST(TiffReader, BothByteOrdersOfGreyAndRgbReadTheFixtureValues) {
    for (const char* kind : {"g8", "g16", "rgb8", "rgb16"}) {
        TQImage intel, motorola;
        ReadTiffImage(RasterFixture(std::string("tiff_") + kind + "_ii.tif"), nullptr, intel);
        ReadTiffImage(RasterFixture(std::string("tiff_") + kind + "_mm.tif"), nullptr, motorola);
        const bool eight = kind[std::strlen(kind) - 1] == '8';
        const uint32_t expected = eight ? sfRecognised | sfRasterPicture | sfSamples8Bit : sfRecognised;
        ASSERT_EQ(intel.StatusFlags, expected) << kind;
        ASSERT_EQ(motorola.StatusFlags, expected) << kind;
        EXPECT_EQ(GetFitsReal(intel.Header(), "BITPIX"), eight ? 8 : 16);
        if (kind[0] == 'g') {
            ASSERT_FALSE(intel.IsColor());
            for (int y = 0; y < kFixtureHeight; ++y)
                for (int x = 0; x < kFixtureWidth; ++x)
                    EXPECT_EQ(TopPixel(intel.Plane1(), x, y), eight ? Grey8(x, y) : Grey16(x, y)) << kind;
        } else {
            ExpectRgbFixture(intel, eight ? 1 : 257, kind);
        }
        for (int index = 1; index <= intel.PlaneCount(); ++index)
            for (int i = 0; i < kFixtureWidth * kFixtureHeight; ++i)
                EXPECT_EQ(intel.Plane(index)->Data()[i], motorola.Plane(index)->Data()[i]) << kind;
    }
}

TEST(TiffReader, CompressedFilesGoThroughFreeImageAndKeepTheirTags) {
    TQImage image;
    ReadTiffImage(RasterFixture("tiff_rgb8_lzw.tif"), nullptr, image);
    ASSERT_TRUE(image.StatusFlags & sfRecognised);
    ExpectRgbFixture(image, 1, "lzw");
    bool found = false;
    for (const std::string& card : image.Header()) found = found || card == "COMMENT Velmorix LZW fixture";
    EXPECT_TRUE(found);
}

TEST(TiffReader, DateExposureAndTextTagsBecomeCards) {
    TTiffInfo info;
    ReadTiffInfo(RasterFixture("tiff_tags.tif"), info);
    EXPECT_EQ(info.Width, 4);
    EXPECT_NE(info.TagText.find("DATE-OBS= '2015-10-22T13:27:55'\r\n"), std::string::npos);
    EXPECT_NE(info.TagText.find("EXPOSURE=                0.001\r\n"), std::string::npos);
    // The tab of the description is a control character and goes.
    EXPECT_NE(info.TagText.find("COMMENT Orionnebula\r\n"), std::string::npos);
    TQImage image;
    ReadTiffImage(RasterFixture("tiff_tags.tif"), nullptr, image);
    EXPECT_EQ(GetFitsString(image.Header(), "DATE-OBS"), "2015-10-22T13:27:55");
    EXPECT_EQ(GetFitsReal(image.Header(), "EXPOSURE"), 0.001);
}

TEST(TiffReader, StripsAtTheirOwnOffsetsSignedAndFloatSamples) {
    TTempHome home;
    const std::string path = home.root + "built.tif";
    struct Case {
        int bits, format;
        std::vector<std::vector<uint8_t>> strips;
        float expected[4]; // top row first
        bool realFloat;
    };
    const Case cases[] = {
        {8, 1, {{1, 2}, {3, 4}}, {1, 2, 3, 4}, false},
        {16, 2, {Samples16({-300, 5}), Samples16({32767, -32768})}, {-300, 5, 32767, -32768}, false},
        {32, 3, {Samples32({std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(-2.25f)}),
                 Samples32({std::bit_cast<uint32_t>(1e-3f), std::bit_cast<uint32_t>(7e8f)})},
         {1.5f, -2.25f, 1e-3f, 7e8f}, true},
    };
    for (const Case& c : cases) {
        WriteRasterFile(path, BuildTiff({{256, 3, 1, 2}, {257, 3, 1, 2}, {258, 3, 1, uint32_t(c.bits)}, {259, 3, 1, 1},
                                    {277, 3, 1, 1}, {278, 3, 1, 1}, {339, 3, 1, uint32_t(c.format)}},
                                   c.strips, true));
        TQImage image;
        ReadTiffImage(path, nullptr, image);
        ASSERT_TRUE(image.StatusFlags & sfRecognised) << c.bits;
        EXPECT_EQ(image.RealFloat, c.realFloat);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(TopPixel(image.Plane1(), i % 2, i / 2), c.expected[i]) << c.bits;
    }
    // A strip beyond the end of the file.
    std::vector<uint8_t> cut = BuildTiff({{256, 3, 1, 2}, {257, 3, 1, 2}, {258, 3, 1, 8}, {278, 3, 1, 1}},
                                         {{1, 2}, {3, 4}}, false);
    cut.resize(cut.size() - 1);
    WriteRasterFile(path, cut);
    TQImage image;
    ReadTiffImage(path, nullptr, image);
    EXPECT_EQ(image.StatusFlags, sfFailed | sfBadHeader);
}

TEST(TiffReader, EmbeddedHeaders) {
    std::string exif(64, '\0');
    exif.replace(6, 4, "Exif");
    exif.replace(12, 4, "MM\0*", 4);
    std::istringstream a(exif);
    EXPECT_EQ(FindTiffHeader(a), 12);
    std::string padded(1000, 'z');
    padded.replace(517, 8, "II*\0\x08\0\0\0", 8);
    std::istringstream b(padded);
    EXPECT_EQ(FindTiffHeader(b), 517);
    std::istringstream c(std::string(5000, 'z'));
    EXPECT_EQ(FindTiffHeader(c), -1);
}

TEST(TgaReader, BothOriginsOfGreyAndColourReadUpright) {
    for (const char* kind : {"gray", "rgb", "rgba"})
        for (const char* origin : {"bottom", "top"}) {
            const std::string name = std::string("tga_") + kind + "_" + origin + ".tga";
            TQImage image;
            ReadTgaImage(RasterFixture(name), nullptr, image);
            ASSERT_EQ(image.StatusFlags, sfRecognised | sfRasterPicture | sfSamples8Bit) << name;
            if (kind[0] == 'g') {
                ASSERT_FALSE(image.IsColor());
                for (int y = 0; y < kFixtureHeight; ++y)
                    for (int x = 0; x < kFixtureWidth; ++x) EXPECT_EQ(TopPixel(image.Plane1(), x, y), Grey8(x, y)) << name;
            } else {
                ExpectRgbFixture(image, 1, name);
            }
        }
}

TEST(TgaReader, ColourMappedPixelsGiveTheirIndexAndCutFilesFail) {
    TQImage image;
    ReadTgaImage(RasterFixture("tga_mapped.tga"), nullptr, image);
    ASSERT_EQ(image.StatusFlags, sfRecognised | sfRasterPicture | sfSamples8Bit);
    for (int y = 0; y < kFixtureHeight; ++y)
        for (int x = 0; x < kFixtureWidth; ++x) EXPECT_EQ(TopPixel(image.Plane1(), x, y), Grey8(x, y));

    TTempHome home;
    std::vector<uint8_t> bytes = RasterFileBytes(RasterFixture("tga_rgb_top.tga"));
    bytes.resize(bytes.size() - 40);
    WriteRasterFile(home.root + "cut.tga", bytes);
    TQImage cut;
    ReadTgaImage(home.root + "cut.tga", nullptr, cut);
    EXPECT_EQ(cut.StatusFlags, sfFailed | sfBadHeader);
}

TEST(JpegReader, DecodesTheSamePixelsAsDjpeg) {
    for (const char* name : {"jpeg_exif", "jpeg_gray"}) {
        int width = 0, height = 0;
        const std::vector<uint8_t> reference =
            ReadPnm(RasterFixture(std::string(name) + (name[5] == 'e' ? ".ppm" : ".pgm")), width, height);
        int w = 0, h = 0;
        ReadJpegSize(RasterFixture(std::string(name) + ".jpg"), w, h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        TQImage image;
        ReadJpegImage(RasterFixture(std::string(name) + ".jpg"), nullptr, image);
        ASSERT_EQ(image.StatusFlags, sfRecognised | sfRasterPicture | sfSamples8Bit) << name;
        EXPECT_EQ(image.IsColor(), name[5] == 'e');
        // The geometry is the colour one whatever the picture turned out to be.
        EXPECT_EQ(GetFitsReal(image.Header(), "NAXIS3"), 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = reference.data() + (static_cast<size_t>(y) * width + x) * 3;
                ASSERT_EQ(TopPixel(image.RedPlane(), x, y), p[0]) << name << " " << x << "," << y;
                ASSERT_EQ(TopPixel(image.Plane1(), x, y), p[1]) << name << " " << x << "," << y;
                ASSERT_EQ(TopPixel(image.BluePlane(), x, y), p[2]) << name << " " << x << "," << y;
            }
    }
}

TEST(JpegReader, ExifTagsBecomeCards) {
    TQImage image;
    ReadJpegImage(RasterFixture("jpeg_exif.jpg"), nullptr, image);
    EXPECT_EQ(GetFitsString(image.Header(), "DATE-OBS"), "2015-10-22T13:27:55");
    EXPECT_EQ(GetFitsReal(image.Header(), "EXPOSURE"), 0.001);
    bool found = false;
    for (const std::string& card : image.Header()) found = found || card == "COMMENT Moonat dusk";
    EXPECT_TRUE(found);
}

TEST(JpegReader, PreviewsDecodeReducedAndBrokenFilesFail) {
    struct Case {
        int width, height, scale;
    };
    for (const Case c : {Case{400, 300, 1}, Case{401, 10, 2}, Case{800, 801, 4}, Case{2000, 1500, 8}, Case{1601, 1, 8}})
        EXPECT_EQ(JpegPreviewScale(c.width, c.height), c.scale) << c.width;
    const std::vector<uint8_t> bytes = RasterFileBytes(RasterFixture("jpeg_exif.jpg"));
    TBitmap reduced;
    ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), 8, reduced));
    EXPECT_EQ(reduced.Width(), 3);
    EXPECT_EQ(reduced.Height(), 2);

    TBitmap preview(32, 32);
    TQImage image;
    ReadJpegImage(RasterFixture("jpeg_exif.jpg"), &preview, image);
    EXPECT_TRUE(image.StatusFlags & sfRendered);
    EXPECT_EQ(preview.Width(), 32);
    EXPECT_EQ(preview.Height(), 21);

    TTempHome home;
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    WriteRasterFile(home.root + "cut.jpg", cut);
    TQImage broken;
    ReadJpegImage(home.root + "cut.jpg", nullptr, broken);
    EXPECT_TRUE(broken.StatusFlags & (sfFailed | sfRecognised));
    EXPECT_FALSE(DecodeJpeg(bytes.data(), 300, 1, reduced));
}

TEST(ClipboardReader, TakesThePictureOnlyForItsPseudoName) {
    TClipboardHandler handler;
    handler.getBitmap = [](TBitmap& picture) {
        picture.SetSize(2, 1, TPixelFormat::pf32bit);
        picture.SetPixel(0, 0, 0x112233);
        picture.SetPixel(1, 0, 0x445566);
        return true;
    };
    const TClipboardHandler previous = SetClipboardHandler(handler);
    TQImage other;
    ReadClipboardImage("picture.bmp", nullptr, other);
    EXPECT_EQ(other.StatusFlags, 0u);
    TQImage image;
    ReadClipboardImage("Clipboard_.bmp", nullptr, image);
    ASSERT_EQ(image.StatusFlags, sfRecognised | sfRasterPicture | sfSamples8Bit);
    EXPECT_EQ(image.RedPlane().GetPixel(1, 0), 0x44);
    EXPECT_EQ(image.BluePlane().GetPixel(0, 0), 0x33);
    SetClipboardHandler(TClipboardHandler{});
    TQImage empty;
    ReadClipboardImage("Clipboard_.bmp", nullptr, empty);
    EXPECT_EQ(empty.StatusFlags, sfFailed);
    SetClipboardHandler(previous);
}

TEST(FreeImageReader, GifAndSixteenBitGrey) {
    TQImage gif;
    ReadFreeImageFormats(RasterFixture("gif_rgb8.gif"), nullptr, gif);
    ASSERT_EQ(gif.StatusFlags, sfRecognised | sfRasterPicture | sfSamples8Bit);
    ExpectRgbFixture(gif, 1, "gif");
    TQImage grey;
    ReadFreeImageFile(RasterFixture("png_gray16.png"), grey);
    ASSERT_EQ(grey.StatusFlags, sfRecognised);
    ASSERT_FALSE(grey.IsColor());
    EXPECT_EQ(TopPixel(grey.Plane1(), 3, 2), Grey16(3, 2));
    TQImage none;
    ReadFreeImageFile(RasterFixture("make_rasters.py"), none);
    EXPECT_EQ(none.StatusFlags, sfFailed);
}

TEST(PictureSteps, StretchAveragesTheCoveredPixels) {
    TBitmap source(4, 2, TPixelFormat::pf24bit);
    for (int x = 0; x < 4; ++x) {
        source.SetPixel(x, 0, x < 2 ? 0x000000 : 0x646464);
        source.SetPixel(x, 1, x < 2 ? 0x0A0A0A : 0x6E6E6E);
    }
    TBitmap target(2, 1);
    StretchBitmapInto(source, target);
    EXPECT_EQ(target.GetPixel(0, 0), 0x050505u);
    EXPECT_EQ(target.GetPixel(1, 0), 0x696969u);
}

TEST(ReaderSlots, PicturesReachTheirReadersThroughTheTable) {
    struct Case {
        const char* name;
        bool colour;
        int width;
    };
    for (const Case c : {Case{"jpeg_exif.jpg", true, 24}, Case{"tiff_g16_mm.tif", false, 4}, Case{"tga_rgb_top.tga", true, 4},
                         Case{"png_gray16.png", false, 4}, Case{"gif_rgb8.gif", true, 4}}) {
        TQImage image;
        LoadImageFile(RasterFixture(c.name), nullptr, image);
        ASSERT_TRUE(image.StatusFlags & sfRecognised) << c.name;
        EXPECT_EQ(image.IsColor(), c.colour) << c.name;
        EXPECT_EQ(image.GetWidth(), c.width) << c.name;
    }
    TQImage jpeg;
    LoadImageFile(RasterFixture("jpeg_gray.jpg"), nullptr, jpeg);
    EXPECT_EQ(jpeg.DisplayLow, 0);
    EXPECT_EQ(jpeg.DisplayHigh, 255);
    TBitmap preview(16, 16);
    TQImage bmp;
    LoadImageFile(std::string(VELMORIX_TEST_DATA) + "/pictures/rgb-3x2.bmp", &preview, bmp);
    EXPECT_TRUE(bmp.StatusFlags & sfRendered);
    EXPECT_EQ(preview.Height(), 10);
}
