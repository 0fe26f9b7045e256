// JPEG pictures encoded into memory read back through the decoder.
#include "core/uJpeg.h"

#include "core/LibBitmap.h"
#include "core/uJpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Smooth colour ramps: what JPEG keeps well.
TBitmap Ramps(int width, int height, TPixelFormat format) {
    TBitmap bitmap(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / (width - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / (height - 1));
            bitmap.SetPixel(x, y, r << 16 | g << 8 | 0x60);
        }
    return bitmap;
}

int LargestDifference(const TBitmap& a, const TBitmap& b) {
    int largest = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const uint32_t p = a.GetPixel(x, y), q = b.GetPixel(x, y);
            for (int shift : {0, 8, 16})
                largest = std::max(largest, std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(q >> shift & 0xFF)));
        }
    return largest;
}

} // namespace

TEST(JpegEncodeTest, PictureReadsBackWithItsRowsInPlace) {
    const TBitmap picture = Ramps(64, 48, TPixelFormat::pf24bit);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeJpeg(picture, 95, bytes));
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes.back(), 0xD9);
    TBitmap decoded;
    ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), 1, decoded));
    ASSERT_EQ(decoded.Width(), 64);
    ASSERT_EQ(decoded.Height(), 48);
    EXPECT_LE(LargestDifference(decoded, picture), 6);
}

TEST(JpegEncodeTest, ThirtyTwoBitPixelsGiveTheSameFileAndQualityDecidesTheSize) {
    std::vector<uint8_t> narrow, wide, coarse;
    ASSERT_TRUE(EncodeJpeg(Ramps(40, 30, TPixelFormat::pf24bit), 90, narrow));
    ASSERT_TRUE(EncodeJpeg(Ramps(40, 30, TPixelFormat::pf32bit), 90, wide));
    EXPECT_EQ(narrow, wide);
    ASSERT_TRUE(EncodeJpeg(Ramps(40, 30, TPixelFormat::pf24bit), 5, coarse));
    EXPECT_LT(coarse.size(), narrow.size());
    std::vector<uint8_t> clamped;
    ASSERT_TRUE(EncodeJpeg(Ramps(40, 30, TPixelFormat::pf24bit), -3, clamped));
    ASSERT_TRUE(EncodeJpeg(Ramps(40, 30, TPixelFormat::pf24bit), 1, coarse));
    EXPECT_EQ(clamped, coarse);
}

TEST(JpegEncodeTest, EmptyBitmapIsRefused) {
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_FALSE(EncodeJpeg(TBitmap(), 50, bytes));
    EXPECT_TRUE(bytes.empty());
}
