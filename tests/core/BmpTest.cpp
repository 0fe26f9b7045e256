// The BMP writer (file layout, grey weights, read back by another decoder), the colour test, the
// faded icon look and anti-aliased lines.
#include "core/uBmpMng.h"

#include "RasterTestSupport.h"
#include "TempHome.h"
#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibUiHooks.h"
#include "core/uRasters.h"

#include <gtest/gtest.h>

namespace {

// The top byte is widened before its shift because a promoted int would overflow for values of
// 0x80 and above. Nothing checks the length, so at + 3 must lie inside the vector.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// Colours are 0xRRGGBB. Row y = 0 gets red, green, blue and row y = 1 gets white, black, 0x102030;
// since y = 0 is the bottom row, it comes first in the file.
TBitmap ThreeByTwo(TPixelFormat format) {
    TBitmap bitmap(3, 2, format);
    const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x102030};
    for (int i = 0; i < 6; ++i) bitmap.SetPixel(i % 3, i / 3, colours[i]);
    return bitmap;
}

} // namespace

TEST(BmpWriter, FileLayoutOfColourAndGreyRows) {
    TTempHome home;
    struct Case {
        bool colour;
        TPixelFormat format;
        uint32_t rowBytes, offset, bits;
    };
    // Rows are padded to a multiple of four bytes: three pixels take 9 bytes in colour, padded to
    // 12, and 3 bytes in grey, padded to 4. Pixel data starts after 14 + 40 header bytes, plus 256
    // * 4 palette bytes for grey, giving 54 and 1078. A 32-bit bitmap must still be written as
    // 24-bit.
    for (const Case c : {Case{true, TPixelFormat::pf24bit, 12, 54, 24}, Case{true, TPixelFormat::pf32bit, 12, 54, 24},
                         Case{false, TPixelFormat::pf24bit, 4, 1078, 8}}) {
        TBitmap bitmap = ThreeByTwo(c.format);
        const std::string path = home.root + "layout.bmp";
        ASSERT_TRUE(SaveBitmapAsBmp(bitmap, path, c.colour));
        const std::vector<uint8_t> b = RasterFileBytes(path);
        // This has to stop the test on a mismatch, because the checks below index the bytes
        // directly.
        ASSERT_EQ(b.size(), c.offset + 2 * c.rowBytes);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(LE32(b, 2), b.size());
        EXPECT_EQ(LE32(b, 10), c.offset);
        EXPECT_EQ(LE32(b, 14), 40u);
        EXPECT_EQ(LE32(b, 18), 3u);
        EXPECT_EQ(LE32(b, 22), 2u);
        EXPECT_EQ(b[28], c.bits);
        EXPECT_EQ(LE32(b, 34), 2 * c.rowBytes);
        EXPECT_EQ(LE32(b, 46), c.colour ? 0u : 256u);
        if (c.colour) {
            // Bottom row first: red is blue 0, green 0, red 255; then padding.
            EXPECT_EQ(b[54 + 2], 255);
            // Nine pixel bytes fill 0 to 8 of the row, so byte 9 is the first padding byte.
            EXPECT_EQ(b[54 + 9], 0);
            EXPECT_EQ(b[54 + 12 + 8], 0x10);  // white, black, 0x102030: its red
        } else {
            // Palette entries take four bytes each, and entry n holds n in blue, green and red
            // with a zero fourth byte, so entry 200 reads as 0x00C8C8C8.
            EXPECT_EQ(LE32(b, 54 + 4 * 200), 200u * 0x010101u);
            EXPECT_EQ(b[1078], 76);       // pure red: 77 * 255 div 256
            EXPECT_EQ(b[1078 + 1], 150);  // pure green: 151 * 255 div 256
            // Offset 4 is the start of the second padded row. The weights 77, 151 and 28 add up to
            // 256, which keeps white at exactly 255.
            EXPECT_EQ(b[1078 + 4], 255);  // white
            EXPECT_EQ(b[1078 + 3], 0);    // padding
        }
    }
}

// A width of 7 gives 21 pixel bytes and 3 of padding per row, so a reader and writer that disagree
// on the row length would shift every row after the first.
TEST(BmpWriter, WrittenFilesReadBackWithTheSamePixels) {
    TTempHome home;
    TBitmap bitmap(7, 5, TPixelFormat::pf24bit);
    // The mask is needed because the largest sum, at x = 6 and y = 4, exceeds 24 bits.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) bitmap.SetPixel(x, y, static_cast<uint32_t>(x * 0x251F03 + y * 0x0A3B71) & 0xFFFFFF);
    const std::string path = home.root + "back.bmp";
    ASSERT_TRUE(SaveBitmapAsBmp(bitmap, path, true));
    TQImage image;
    ReadBmpImage(path, nullptr, image);
    ASSERT_EQ(image.StatusFlags, sfRecognised | sfRasterPicture | sfSamples8Bit);
    ASSERT_TRUE(image.IsColor());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const uint32_t p = bitmap.GetPixel(x, y);
            EXPECT_EQ(image.RedPlane().GetPixel(x, y), static_cast<float>(p >> 16));
            EXPECT_EQ(image.Plane1().GetPixel(x, y), static_cast<float>(p >> 8 & 0xFF));
            EXPECT_EQ(image.BluePlane().GetPixel(x, y), static_cast<float>(p & 0xFF));
        }

    // The grey pass overwrites the same file, and a fresh image keeps the colour result out of the
    // checks.
    ASSERT_TRUE(SaveBitmapAsBmp(bitmap, path, false));
    TQImage grey;
    ReadBmpImage(path, nullptr, grey);
    EXPECT_FALSE(grey.IsColor());
    const uint32_t p = bitmap.GetPixel(3, 2);
    // A grey image keeps its values in Plane1, which holds green in a colour one. Here p is
    // 0x83D3EB, so (77 * 131 + 151 * 211 + 28 * 235) / 256 gives 189.
    EXPECT_EQ(grey.Plane1().GetPixel(3, 2), static_cast<float>((77 * (p >> 16) + 151 * (p >> 8 & 0xFF) + 28 * (p & 0xFF)) / 256));
}

TEST(BmpWriter, FailedWriteAnswersFalse) {
    TBitmap bitmap = ThreeByTwo(TPixelFormat::pf24bit);
    EXPECT_FALSE(SaveBitmapAsBmp(bitmap, "/nonexistent-folder/x.bmp", true));
}

TEST(BmpReader, PreviewDrawsAThumbnailInThePictureShape) {
    TTempHome home;
    TBitmap bitmap(40, 10, TPixelFormat::pf24bit);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y) bitmap.SetPixel(x, y, x < 20 ? 0x808080 : 0x204060);
    const std::string path = home.root + "wide.bmp";
    ASSERT_TRUE(SaveBitmapAsBmp(bitmap, path, true));
    // The given size is the box to fit into; the reader shrinks it to the picture's shape, 16 * 10
    // / 40 = 4 rows.
    TBitmap preview(16, 16);
    TQImage image;
    ReadBmpImage(path, &preview, image);
    EXPECT_TRUE(image.StatusFlags & sfRendered);
    EXPECT_EQ(preview.Width(), 16);
    EXPECT_EQ(preview.Height(), 4);
    EXPECT_EQ(preview.GetPixel(0, 0), 0x808080u);
    EXPECT_EQ(preview.GetPixel(15, 3), 0x204060u);
}

TEST(BmpReader, FilesOfOtherKindsAreLeftAlone) {
    TTempHome home;
    const std::string path = home.root + "fake.bmp";
    WriteRasterFile(path, std::vector<uint8_t>(64, 'x'));
    TQImage image;
    ReadBmpImage(path, nullptr, image);
    EXPECT_EQ(image.StatusFlags, 0u);
    // The signature and a 4 by 4 size are present, but the header length and bit depth stay zero.
    // Such a file must be reported as failed, unlike the one above, which has no BMP signature and
    // leaves the flags at 0.
    std::vector<uint8_t> broken(64, 0);
    broken[0] = 'B';
    broken[1] = 'M';
    broken[18] = 4;
    broken[22] = 4;
    WriteRasterFile(path, broken);
    ReadBmpImage(path, nullptr, image);
    EXPECT_EQ(image.StatusFlags, sfFailed);
}

TEST(BitmapHelpers, ColourTestAndThumbnailShape) {
    TBitmap grey(4, 4, TPixelFormat::pf24bit);
    for (int i = 0; i < 16; ++i) grey.SetPixel(i % 4, i / 4, 0x010101u * static_cast<uint32_t>(i * 16));
    EXPECT_FALSE(BitmapIsColor(grey));
    // Blue differs by a single step in the last pixel, so the test allows no tolerance and must
    // scan to the end.
    grey.SetPixel(3, 3, 0x404041);
    EXPECT_TRUE(BitmapIsColor(grey));

    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // The longer side fills the box and the other scales with it. For 1000 by 1 the height would
    // be 0.064, so it is held at 1.
    for (const Case c : {Case{100, 50, 64, 32}, Case{50, 100, 32, 64}, Case{1000, 1, 64, 1}, Case{64, 64, 64, 64}}) {
        TBitmap preview(64, 64);
        FitBitmapAspect(preview, c.width, c.height);
        EXPECT_EQ(preview.Width(), c.expectedWidth);
        EXPECT_EQ(preview.Height(), c.expectedHeight);
    }
}

TEST(BitmapHelpers, FadeTowardTheButtonFace) {
    // The handler is shared state, so the previous one is kept and put back at the end. System
    // colours carry blue in the high byte, the reverse of the pixel order.
    const TSysColorHandler previous = SetSysColorHandler([](int) { return 0x00C08040u; }); // B=C0 G=80 R=40
    TBitmap icon(2, 2, TPixelFormat::pf24bit);
    icon.SetPixel(0, 1, 0xFF00FF); // top-left, the transparent colour
    icon.SetPixel(1, 1, 0xC86432);
    icon.SetPixel(0, 0, 0x000000);
    icon.SetPixel(1, 0, 0xFFFFFF);
    TBitmap target;
    FadeBitmap(icon, target, 0x00FF00FFu, false);
    EXPECT_EQ(target.GetPixel(0, 1), 0xFF00FFu);
    // Four parts icon to one part face: red (800 + 64) / 5 = 172, green 105, blue 78.
    EXPECT_EQ(target.GetPixel(1, 1), uint32_t((4 * 0xC8 + 0x40) / 5) << 16 | uint32_t((4 * 0x64 + 0x80) / 5) << 8 |
                                         uint32_t((4 * 0x32 + 0xC0) / 5));
    FadeBitmap(icon, target, 0x00FF00FFu, true);
    // The grey variant first reduces the pixel to one level, (200 + 500 + 100) / 8 = 100, then
    // mixes 5 parts of it with 11 parts face, giving 75, 119 and 163.
    const int level = (0xC8 + 5 * 0x64 + 2 * 0x32) / 8;
    EXPECT_EQ(target.GetPixel(1, 1), uint32_t((5 * level + 11 * 0x40) / 16) << 16 |
                                         uint32_t((5 * level + 11 * 0x80) / 16) << 8 |
                                         uint32_t((5 * level + 11 * 0xC0) / 16));
    EXPECT_EQ(target.GetPixel(0, 0), uint32_t(11 * 0x40 / 16) << 16 | uint32_t(11 * 0x80 / 16) << 8 | uint32_t(11 * 0xC0 / 16));
    SetSysColorHandler(previous);
}

TEST(BitmapHelpers, AntiAliasedLinesDarkenLightAndLightenDarkBackgrounds) {
    for (const uint32_t background : {0xFFFFFFu, 0x000000u})
        for (const bool steep : {false, true}) {
            TBitmap canvas(20, 20, TPixelFormat::pf24bit);
            for (int i = 0; i < 400; ++i) canvas.SetPixel(i % 20, i / 20, background);
            if (steep)
                DrawAALine(canvas, 5.3, 2.2, 8.7, 17.6);
            else
                DrawAALine(canvas, 2.2, 5.3, 17.6, 8.7);
            int changed = 0;
            for (int i = 0; i < 400; ++i) {
                const uint32_t p = canvas.GetPixel(i % 20, i / 20);
                if (p == background) continue;
                ++changed;
                EXPECT_EQ(background == 0 ? p > background : p < background, true);
            }
            // The line spans about 15 pixels along its longer axis and may touch two pixels at
            // each step, hence the range.
            EXPECT_GE(changed, 15);
            EXPECT_LE(changed, 40);
        }
    TBitmap canvas(8, 8, TPixelFormat::pf24bit);
    // A line of no length and one with huge or NaN coordinates must both return without touching
    // the canvas.
    DrawAALine(canvas, 3, 3, 3, 3);
    DrawAALine(canvas, -1e300, 1, 1e300, std::nan(""));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(canvas.GetPixel(i % 8, i / 8), 0u);
}

TEST(BitmapHelpers, PlotAAPixelBlendsInSquares) {
    TBitmap canvas(2, 2, TPixelFormat::pf24bit);
    canvas.SetPixel(0, 1, 0x646464); // top-left, value 100
    // PlotAAPixel counts rows from the top, so its (0, 0) is the bitmap's (0, 1).
    PlotAAPixel(canvas, 0, 0, 0.5);
    // The weight acts on squared values: 10000 + 0.5 * 32400 = 26200, whose root rounds to 162.
    const int lighter = static_cast<int>(std::nearbyint(std::sqrt(100.0 * 100 + std::nearbyint(0.5 * 180 * 180))));
    EXPECT_EQ(canvas.GetPixel(0, 1), 0x010101u * static_cast<uint32_t>(lighter));
    canvas.SetPixel(1, 0, 0xB4B4B4); // bright lower-right neighbour: darken
    // The first plot changed this pixel, so it is set back to 100 before the darkening case.
    canvas.SetPixel(0, 1, 0x646464);
    PlotAAPixel(canvas, 0, 0, 0.25);
    // Darkening subtracts instead: 10000 - 7225 = 2775, whose root rounds to 53.
    const int darker = static_cast<int>(std::nearbyint(std::sqrt(100.0 * 100 - std::nearbyint(0.25 * 170 * 170))));
    EXPECT_EQ(canvas.GetPixel(0, 1), 0x010101u * static_cast<uint32_t>(darker));
    // A position outside the bitmap and a negative weight must both leave the pixel as it was.
    PlotAAPixel(canvas, 5, 5, 1);
    PlotAAPixel(canvas, 0, 0, -1);
    EXPECT_EQ(canvas.GetPixel(0, 1), 0x010101u * static_cast<uint32_t>(darker));
}
