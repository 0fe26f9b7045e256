/*
 * Checks loading pictures into a 32-bit raster and the blending, sampling and drawing done on such
 * rasters. A pixel is a word with transparency in the top byte, 0 for opaque and 255 for clear,
 * then red, green and blue. Loaded files are compared with known pixels, while the drawing tests
 * fill small rasters and look at chosen positions inside and just outside the drawn area. Much of
 * the arithmetic exists in a plain and an SSE form, and the tests state where the two must agree
 * and where rounding makes them differ.
 */
#include "core/uPicture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {
const std::string kPictures = std::string(VELMORIX_TEST_DATA) + "/pictures/";

// Each pixel encodes its own position, so a drawn pixel shows where it was taken from: (10, 10) is
// 0x550A0A. Width and height must not exceed 256, or the coordinates would run into the
// neighbouring bytes.
void Pattern(TImg32& r, int w, int h) {
    ASSERT_TRUE(r.SetSize(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r.SetPixel(x, y, static_cast<uint32_t>(x | y << 8 | 0x55 << 16));
}
} // namespace

// Fixtures written by ImageMagick; the raster is bottom-up, so the picture's top row is row 1.
TEST(Picture, LoadsAnRgbaPngWithTransparency) {
    TImg32 r;
    ASSERT_TRUE(LoadImg32Picture(r, kPictures + "rgba-3x2.png"));
    ASSERT_EQ(r.Width(), 3);
    ASSERT_EQ(r.Height(), 2);
    EXPECT_EQ(r.GetPixel(0, 1), 0x00FF0000u);
    EXPECT_EQ(r.GetPixel(1, 1), 0x0000FF00u);
    EXPECT_EQ(r.GetPixel(2, 1), 0x000000FFu);
    EXPECT_EQ(r.GetPixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(r.GetPixel(1, 0), 0x7F000000u); // opacity 128 -> transparency 127
    // Only transparency is compared; the colour beneath a fully clear pixel is left open.
    EXPECT_EQ(r.GetPixel(2, 0) >> 24, 0xFFu);
}

TEST(Picture, LoadsA24BitBmpAndAPalettePng) {
    TImg32 rgb, gray;
    ASSERT_TRUE(LoadImg32Picture(rgb, kPictures + "rgb-3x2.bmp"));
    EXPECT_EQ(rgb.GetPixel(0, 1), 0x00FF0000u);
    EXPECT_EQ(rgb.GetPixel(2, 1), 0x000000FFu);
    EXPECT_EQ(rgb.GetPixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(rgb.GetPixel(1, 0), 0u);
    ASSERT_TRUE(LoadImg32Picture(gray, kPictures + "gray-3x2.png")); // converted to 32 bits
    // Grey is spread over all three colour bytes, and the top byte stays 0 for opaque.
    EXPECT_EQ(gray.GetPixel(0, 1), 0x00363636u);
    EXPECT_EQ(gray.GetPixel(1, 1), 0x00B6B6B6u);
    EXPECT_EQ(gray.GetPixel(2, 1), 0x00121212u);
    EXPECT_EQ(gray.GetPixel(0, 0), 0x00FFFFFFu);
}

TEST(Picture, UnreadableFileKeepsTheRaster) {
    TImg32 r;
    ASSERT_TRUE(r.SetSize(2, 2));
    // A recognisable fill shows whether a failed load touched the pixels.
    r.Fill(0x123456);
    EXPECT_FALSE(LoadImg32Picture(r, kPictures + "no-such-file.png"));
    EXPECT_FALSE(LoadImg32Picture(r, kPictures + "make_pictures.sh"));
    EXPECT_EQ(r.Width(), 2);
    EXPECT_EQ(r.GetPixel(1, 1), 0x123456u);
}

TEST(Picture, LerpPixelsPlainAndSseAgree) {
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t a = random(), b = random();
        // Weights run from 0 to 256 inclusive: 0 gives a exactly, and 256 gives b exactly, since
        // cb * 256 >> 8 is cb.
        const int w = static_cast<int>(random() % 257);
        const uint32_t plain = LerpPixels(a, b, w);
        ASSERT_EQ(plain, LerpPixelsSSE(a, b, w)) << std::hex << a << " " << b << " " << std::dec << w;
        // Checks each byte separately, transparency included, so a carry from one channel into the
        // next would show. The shift drops the fraction and doesn't round.
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
            ASSERT_EQ(plain >> shift & 0xFF, (ca * (256 - w) + cb * w) >> 8);
        }
    }
}

TEST(Picture, BilinearSamplingInBothPaths) {
    TImg32 r;
    ASSERT_TRUE(r.SetSize(2, 2));
    // Red changes only with x and blue only with y, so each direction can be read from its own
    // channel.
    r.SetPixel(0, 0, 0x00000000);
    r.SetPixel(1, 0, 0x00C80000); // red 200
    r.SetPixel(0, 1, 0x000000FF); // blue 255
    r.SetPixel(1, 1, 0x00C800FF);
    for (const bool sse : {false, true}) {
        EXPECT_EQ(GetPixelBilinear(r, sse, 0, 0), 0u);
        EXPECT_EQ(GetPixelBilinear(r, sse, 1, 1), 0x00C800FFu);
        // -3 is brought up to column 0 and 7 down to row 1, which is the blue pixel.
        EXPECT_EQ(GetPixelBilinear(r, sse, -3, 7), 0x000000FFu); // clamped at the border
    }
    // x 0.5: X = round(127.5) = 128. SSE: 200 x 128 shr 8 = 100; plain: 200 x 64 shr 7 = 100.
    EXPECT_EQ(GetPixelBilinear(r, true, 0.5, 0) >> 16, 100u);
    EXPECT_EQ(GetPixelBilinear(r, false, 0.5, 0) >> 16, 100u);
    // x 0.25: fx = round(63.5) = 64. SSE: (200 x 64) shr 8 = 50; plain halves to 32: 200 x 32 shr 7 = 50.
    EXPECT_EQ(GetPixelBilinear(r, true, 0.25, 0) >> 16, 50u);
    EXPECT_EQ(GetPixelBilinear(r, false, 0.25, 0) >> 16, 50u);
    // x 3/256 + 0.5/256 rounds to fx 3: SSE 200 x 3 shr 8 = 2; plain w = 1: 200 shr 7 = 1.
    EXPECT_EQ(GetPixelBilinear(r, true, 3.5 / 256, 0) >> 16, 2u);
    EXPECT_EQ(GetPixelBilinear(r, false, 3.5 / 256, 0) >> 16, 1u);
    // y 0.5 blends the rows: blue 255 x 128 shr 8 = 127.
    EXPECT_EQ(GetPixelBilinear(r, true, 0, 0.5), 0x7Fu);
}

TEST(Picture, DrawImg32CopiesOpaqueAndKeepsClearPixels) {
    TImg32 source, dest;
    ASSERT_TRUE(source.SetSize(3, 2));
    source.Fill(0x00102030);
    source.SetPixel(1, 0, 0xFF405060u); // clear
    source.SetPixel(2, 1, 0x80FFFFFFu); // transparency 128
    ASSERT_TRUE(dest.SetSize(20, 20));
    dest.Fill(0x00000000);
    for (const bool sse : {false, true}) {
        dest.Fill(0);
        DrawImg32(source, dest, 10, 10, 1, sse); // origin (10 - 1, 10 - 1)
        EXPECT_EQ(dest.GetPixel(9, 9), 0x00102030u);
        EXPECT_EQ(dest.GetPixel(10, 9), 0u);
        // Transparency 128 means opacity 255 - 128 = 127, which is the weight of the source pixel.
        EXPECT_EQ(dest.GetPixel(11, 10), LerpPixels(0, 0x80FFFFFFu, 127));
        // The source covers columns 9 to 11, so 8 and 12 are its nearest neighbours and must stay
        // untouched.
        EXPECT_EQ(dest.GetPixel(8, 9), 0u);
        EXPECT_EQ(dest.GetPixel(12, 10), 0u);
        dest.Fill(0);
        DrawImg32(source, dest, 10, 10, 0.5, sse); // w8 = 128: (255 x 128) shr 8 = 127
        EXPECT_EQ(dest.GetPixel(9, 10), LerpPixels(0, 0x00102030u, 127));
    }
    dest.Fill(0);
    // The origin is (-1, 18), so the first source column falls off the left edge and pixel (0, 19)
    // shows source pixel (1, 1), which is opaque.
    DrawImg32(source, dest, 0, 19, 1, false); // clipped at the corner
    EXPECT_EQ(dest.GetPixel(0, 19), 0x00102030u);
}

TEST(Picture, DrawScaledHalfSamplesEveryOtherPixel) {
    TImg32 source, dest;
    Pattern(source, 100, 60);
    ASSERT_TRUE(dest.SetSize(100, 100));
    dest.Fill(0x00FFFFFF);
    DrawImg32Scaled(source, dest, 50, 50, 1, 0.5, true);
    // Area 50 x 30 from (25, 35).
    EXPECT_EQ(dest.GetPixel(25, 35), source.GetPixel(0, 0));
    // Five pixels into the area at scale 0.5 is ten into the source.
    EXPECT_EQ(dest.GetPixel(30, 40), source.GetPixel(10, 10));
    EXPECT_EQ(dest.GetPixel(74, 64), source.GetPixel(98, 58));
    // The area covers columns 25 to 74 and rows 35 to 64; these four pixels lie one step outside
    // each side.
    EXPECT_EQ(dest.GetPixel(24, 40), 0x00FFFFFFu);
    EXPECT_EQ(dest.GetPixel(75, 40), 0x00FFFFFFu);
    EXPECT_EQ(dest.GetPixel(30, 65), 0x00FFFFFFu);
    EXPECT_EQ(dest.GetPixel(30, 34), 0x00FFFFFFu);
    dest.Fill(0x00FFFFFF);
    // A scale of zero or below draws nothing, so even the centre keeps its white.
    DrawImg32Scaled(source, dest, 50, 50, 1, 0, true);
    DrawImg32Scaled(source, dest, 50, 50, 1, -2, true);
    EXPECT_EQ(dest.GetPixel(50, 50), 0x00FFFFFFu);
}

TEST(Picture, DrawScaledOneMatchesDrawAtOwnSize) {
    TImg32 source, a, b;
    Pattern(source, 7, 5);
    ASSERT_TRUE(a.SetSize(20, 20));
    ASSERT_TRUE(b.SetSize(20, 20));
    a.Fill(0);
    b.Fill(0);
    DrawImg32(source, a, 10, 10, 1, false);
    // The plain copy starts at column 10 - 3 = 7 and the scaled one at 10 - 4 = 6. The rows aren't
    // offset: both must start at 10 - 2 = 8.
    DrawImg32Scaled(source, b, 10, 10, 1, 1, false);
    // round(3.5) = 4 and 7 div 2 = 3: the scaled area starts one pixel further left.
    for (int y = 0; y < 20; ++y)
        for (int x = 1; x < 20; ++x) ASSERT_EQ(b.GetPixel(x - 1, y), a.GetPixel(x, y)) << x << "," << y;
}
