#include "core/uCameraFiles.h"

#include "TempHome.h"
#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "core/uSbig.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using TBytes = std::string;

TBytes LE16(unsigned v) {
    return TBytes{char(v & 0xFF), char(v >> 8 & 0xFF)};
}

// Rows of little-endian 16-bit samples, stored row r holding value(x, r).
TBytes Rows16(int width, int rows, int firstRow, int (*value)(int, int)) {
    TBytes b;
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int x = 0; x < width; ++x)
            b += LE16(static_cast<unsigned>(value(x, r)));
    return b;
}

int Ramp(int x, int r) {
    return 1 + x + 100 * r;
}

TBytes Placed(TBytes b, std::size_t offset, const TBytes& part) {
    b.replace(offset, part.size(), part);
    return b;
}

std::vector<std::string> Comments(const TQImage& image) {
    std::vector<std::string> comments;
    for (const std::string& card : image.Header())
        if (card.starts_with("COMMENT ")) comments.push_back(card.substr(8));
    return comments;
}

// The stored row r of the file, the top row first, is image row height - 1 - r.
float Stored(const TQImage& image, int x, int r) {
    return image.Plane1().GetPixel(x, image.GetHeight() - 1 - r);
}

struct CameraFiles : ::testing::Test {
    TTempHome home;
    std::string Write(const std::string& name, const TBytes& bytes) {
        TTempHome::WriteBytes(home.root + name, bytes);
        return home.root + name;
    }
    static TQImage& Read(TImageReader reader, const std::string& path, TQImage& image) {
        reader(path, nullptr, image);
        return image;
    }
};

TBytes SbigHeader(const std::string& lines) {
    return Placed(TBytes(2048, '\0'), 0, lines + "End\r\n\x1a");
}

} // namespace

TEST(ReadNumberAt, SkipsToTheFirstSignOrDigit) {
    const struct {
        const char* text;
        std::size_t position;
        double expected;
    } cases[] = {
        {"width = 765\r\n", 5, 765}, {"x= -1.5e2;", 0, -150}, {"Height .E 42 ", 6, 42},
        {"exposure", 3, -1},         {"value 1.2.3", 5, -1},  {"7", 9, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadNumberAt(c.text, c.position, -1), c.expected) << c.text;
}

TEST_F(CameraFiles, SbigPlainPlaneStartsAtTheBottomRowAndKeepsItsHeaderLines) {
    const TBytes header =
        SbigHeader("SBIG Image\r\nFile_version = 3\r\nWidth = 3\r\nHeight = 2\r\nNote = dark 5\r\n");
    TQImage image;
    Read(ReadSbigImage, Write("frame.st7", header + Rows16(3, 2, 0, Ramp)), image);
    ASSERT_EQ(image.StatusFlags, sfRecognised);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.Plane1().GetPixel(2, 0), 3.0f);
    EXPECT_EQ(image.Plane1().GetPixel(0, 1), 101.0f);
    EXPECT_EQ(GetFitsReal(image.Header(), "BITPIX"), 16);
    const std::vector<std::string> comments = Comments(image);
    ASSERT_EQ(comments.size(), 6u);
    EXPECT_EQ(comments[0], "SBIG Image");
    EXPECT_EQ(comments[4], "Note = dark 5");
}

TEST_F(CameraFiles, SbigCompressedRowsFromTheTopWithStepsAndAbsoluteValues) {
    const TBytes header =
        SbigHeader("ST-7 Compressed Image\r\nFile_version = 3\r\nWidth = 4\r\nHeight = 2\r\n");
    // Top row: 1000, +5, -3, then 128 and the absolute 2000; bottom row stored plainly.
    const TBytes top = LE16(7) + LE16(1000) + "\x05\xfd\x80" + LE16(2000);
    const TBytes bottom = LE16(8) + LE16(1) + LE16(2) + LE16(3) + LE16(4);
    TQImage image;
    Read(ReadSbigImage, Write("frame.sbig", header + top + bottom), image);
    ASSERT_EQ(image.StatusFlags, sfRecognised);
    const float expected[2][4] = {{1, 2, 3, 4}, {1000, 1005, 1002, 2000}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.Plane1().GetPixel(x, y), expected[y][x]) << x << "," << y;
}

TEST_F(CameraFiles, DamagedSbigFilesEndWithAStatusBit) {
    const TBytes compressed = SbigHeader("Compressed\r\nFile_version = 3\r\nWidth = 4\r\nHeight = 1\r\n");
    const struct {
        const char* name;
        TBytes bytes;
        uint32_t status;
    } cases[] = {
        {"truncated", SbigHeader("File_version = 3\r\nWidth = 3\r\nHeight = 2\r\n") + Rows16(3, 1, 0, Ramp),
         sfFailed},
        {"too wide", SbigHeader("File_version = 3\r\nWidth = 30000\r\nHeight = 2\r\n"),
         sfFailed | sfTooLarge},
        // Six pixels of steps in a row four wide.
        {"long row", compressed + LE16(7) + LE16(9) + "\x01\x01\x01\x01\x01", sfFailed | sfBadHeader},
        {"short row", compressed + LE16(3) + LE16(9) + "\x01" + TBytes(8, '\0'), sfFailed | sfBadHeader},
        {"cut absolute value", compressed + LE16(5) + LE16(9) + "\x01\x80\x07" + TBytes(8, '\0'),
         sfFailed | sfBadHeader},
        {"row past the buffer", compressed + LE16(60001) + TBytes(60001, '\0'), sfFailed | sfBadHeader},
        {"row past the file", compressed + LE16(8) + LE16(9) + "\x01\x01\x01\x01", sfFailed},
        {"no version", SbigHeader("Width = 3\r\nHeight = 2\r\n") + Rows16(3, 2, 0, Ramp), 0},
        {"header too short", TBytes("File_version = 3\r\nWidth = 3\r\nHeight = 2\r\n"), 0},
    };
    for (const auto& c : cases) {
        TQImage image;
        EXPECT_EQ(Read(ReadSbigImage, Write("damaged.sbig", c.bytes), image).StatusFlags, c.status) << c.name;
    }
}

TEST_F(CameraFiles, St4FrameFromTheTopWithItsTexts) {
    TBytes bytes(31872, '\0');
    for (int i = 0; i < 192 * 165; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(i % 251);
    bytes = Placed(bytes, 31681, "Guide star M 13");
    TQImage image;
    ASSERT_EQ(Read(ReadSt4Image, Write("guide.ST4", bytes), image).StatusFlags, sfRecognised);
    EXPECT_EQ(Stored(image, 0, 0), 0.0f);
    EXPECT_EQ(Stored(image, 5, 1), static_cast<float>((192 + 5) % 251));
    EXPECT_EQ(GetFitsReal(image.Header(), "BITPIX"), 8);
    EXPECT_EQ(Comments(image), std::vector<std::string>{"Guide star M 13"});

    TQImage other;
    EXPECT_EQ(Read(ReadSt4Image, Write("guide.sbi", bytes.substr(0, 31871)), other).StatusFlags, 0u);
}

TEST_F(CameraFiles, HisisFrameFromTheBottomWithThreeTexts) {
    TBytes header(290, '\0');
    header = Placed(Placed(header, 68, LE16(3) + LE16(2)), 94, "M 57");
    header = Placed(Placed(header, 130, "20 s"), 210, "filter R");
    TQImage image;
    ASSERT_EQ(Read(ReadPicImage, Write("m57.pic", header + Rows16(3, 2, 0, Ramp)), image).StatusFlags,
              sfRecognised);
    EXPECT_EQ(image.Plane1().GetPixel(1, 0), 2.0f);
    EXPECT_EQ(image.Plane1().GetPixel(1, 1), 102.0f);
    EXPECT_EQ(Comments(image), (std::vector<std::string>{"M 57", "20 s", "filter R"}));

    TQImage empty, truncated;
    EXPECT_EQ(Read(ReadPicImage, Write("zero.pic", TBytes(300, '\0')), empty).StatusFlags,
              sfFailed | sfTooLarge);
    EXPECT_EQ(Read(ReadPicImage, Write("short.pic", header + Rows16(3, 1, 0, Ramp)), truncated).StatusFlags,
              sfFailed);
}

TEST_F(CameraFiles, CookbookPartsFillTheirRows) {
    const TBytes head(7, 'h');
    TQImage pix;
    ASSERT_EQ(Read(ReadCookbookImage, Write("one.pix", head + Rows16(192, 165, 0, Ramp)), pix).StatusFlags,
              sfRecognised);
    EXPECT_EQ(Stored(pix, 3, 164), static_cast<float>(Ramp(3, 164)));

    // The second part of three is missing: its rows stay 0.
    Write("three.p1", head + Rows16(378, 81, 0, Ramp));
    Write("three.p3", head + Rows16(378, 80, 162, Ramp));
    TQImage p1;
    ASSERT_EQ(Read(ReadCookbookImage, home.root + "three.p1", p1).StatusFlags, sfRecognised);
    EXPECT_EQ(p1.GetWidth(), 378);
    EXPECT_EQ(p1.GetHeight(), 242);
    EXPECT_EQ(Stored(p1, 7, 80), static_cast<float>(Ramp(7, 80)));
    EXPECT_EQ(Stored(p1, 7, 81), 0.0f);
    EXPECT_EQ(Stored(p1, 7, 161), 0.0f);
    EXPECT_EQ(Stored(p1, 377, 241), static_cast<float>(Ramp(377, 241)));

    // Of two parts both must be there.
    const std::string two = Write("two.pa", head + Rows16(252, 125, 0, Ramp));
    TQImage pa;
    EXPECT_EQ(Read(ReadCookbookImage, two, pa).StatusFlags, sfFailed);
    Write("two.pb", head + Rows16(252, 117, 125, Ramp));
    TQImage both;
    ASSERT_EQ(Read(ReadCookbookImage, two, both).StatusFlags, sfRecognised);
    EXPECT_EQ(Stored(both, 0, 125), static_cast<float>(Ramp(0, 125)));
}

TEST_F(CameraFiles, LynxxGroupsHoldTwoTwelveBitPixels) {
    TBytes bytes(48000, '\0');
    bytes = Placed(bytes, 0, "\x34\x12\x56");
    bytes = Placed(bytes, 288 * 164 + 285, "\xff\xff\xff");
    TQImage image;
    ASSERT_EQ(Read(ReadLynxxImage, Write("comet.lnx", bytes), image).StatusFlags, sfRecognised);
    EXPECT_EQ(Stored(image, 0, 0), 0x234);
    EXPECT_EQ(Stored(image, 1, 0), 0x156);
    EXPECT_EQ(Stored(image, 191, 164), 0xfff);
    TQImage shorter;
    EXPECT_EQ(Read(ReadLynxxImage, Write("short.ccd", bytes.substr(0, 47100)), shorter).StatusFlags,
              sfFailed);
}

TEST_F(CameraFiles, FixedImgFilesHaveBlocksAndADatedComment) {
    TBytes bytes(128566, '\0');
    bytes = Placed(bytes, 4, LE16(250) + LE16(6));
    bytes = Placed(bytes, 14, LE16(static_cast<unsigned>(-153) & 0xFFFF));
    bytes = Placed(bytes, 528, Rows16(252, 125, 0, Ramp));
    bytes = Placed(bytes, 64528, Rows16(252, 117, 125, Ramp));
    // Year, day, month, minute, hour, hundredths, second and the text.
    bytes = Placed(bytes, 128566 - 28, LE16(1998) + "\x05\x03\x0e\x15\x32\x07" + "NGC 891");
    TQImage image;
    ASSERT_EQ(Read(ReadImgImage, Write("ngc891.img", bytes), image).StatusFlags, sfRecognised);
    EXPECT_EQ(image.GetWidth(), 252);
    EXPECT_EQ(Stored(image, 9, 124), static_cast<float>(Ramp(9, 124)));
    EXPECT_EQ(Stored(image, 9, 125), static_cast<float>(Ramp(9, 125)));
    EXPECT_EQ(Comments(image), std::vector<std::string>{"1.500s -15.3\u00b0 1998/3/5 21:14:7.50 NGC 891"});
}

TEST_F(CameraFiles, OtherImgFilesHaveTheirHeaderWalked) {
    // First value above 10: 6 more bytes; the value 2 after the size: 4 more; a nonzero byte: 8 more.
    const TBytes header = TBytes("\x00\x0b", 2) + TBytes(6 + 8, 'a') + TBytes("\x00\x03\x00\x02", 4) +
                          TBytes(14, 'b') + TBytes("\x00\x02", 2) + TBytes(4 + 62, 'c') + "\x01" +
                          TBytes(8 + 29, 'd');
    TQImage image;
    ASSERT_EQ(Read(ReadImgImage, Write("walked.img", header + Rows16(3, 2, 0, Ramp)), image).StatusFlags,
              sfRecognised);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(Stored(image, 2, 1), static_cast<float>(Ramp(2, 1)));
    TQImage truncated, unknown;
    EXPECT_EQ(Read(ReadImgImage, Write("cut.img", header + Rows16(3, 1, 0, Ramp)), truncated).StatusFlags,
              sfFailed);
    EXPECT_EQ(Read(ReadImgImage, Write("disk.img", TBytes(500, '\xff')), unknown).StatusFlags, 0u);
}

TEST_F(CameraFiles, HeaderlessFramesAreKnownByTheirSizeWhateverTheirName) {
    const std::string path = Write("frame.xyz", Rows16(510, 290, 0, [](int x, int r) { return x + r; }));
    TQImage image;
    LoadImageFile(path, nullptr, image);
    ASSERT_TRUE(image.StatusFlags & sfRecognised);
    EXPECT_EQ(image.GetWidth(), 510);
    EXPECT_EQ(image.GetHeight(), 290);
    EXPECT_EQ(Stored(image, 509, 1), 510.0f);
    TQImage other;
    EXPECT_EQ(Read(ReadSizedRawImage, Write("frame.raw", TBytes(295801, '\0')), other).StatusFlags, 0u);
}

TEST(CameraFileFields, SkippingAndBigEndianWordsStopAtTheEnd) {
    std::istringstream file(TBytes(300, 'x') + "\x12\x34\x56");
    SkipFileBytes(file, 300);
    EXPECT_EQ(ReadWordBigEndian(file), 0x1234);
    EXPECT_EQ(ReadWordBigEndian(file), 0);
    EXPECT_FALSE(file);
}
