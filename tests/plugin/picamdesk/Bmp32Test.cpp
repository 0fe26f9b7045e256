// Bilinear sampling and the rotated copy of 32-bit bitmaps.
#include "plugin/picamdesk/image/uBmp32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// 0x00RRGGBB: red = 10x, green = 10y, blue 200.
TBitmap Ramp(int width, int height) {
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, static_cast<uint32_t>((10 * x) << 16 | (10 * y) << 8 | 200));
    return bitmap;
}

TEST(Bmp32Test, SamplesBlendAndClampToTheEdges) {
    const TBitmap bitmap = Ramp(4, 3);
    TBmp32 sampler;
    sampler.Attach(bitmap);
    struct Case { double x, y; uint32_t rgb; };
    const Case cases[] = {
        {0, 0, 0},                        // a corner
        {-5, -0.3, 0},                    // negative: the corner pixel
        {1, 2, 10 << 16 | 20 << 8},       // on a pixel, top row: the last position reaches it within 1/256
        {0.5, 0, 5 << 16},                // half way: (0 * 127 + 10 * 128 + 128) / 256
        {10, 10, 30 << 16 | 20 << 8},     // beyond: the far corner
    };
    for (const Case& c : cases) {
        const uint32_t got = sampler.Sample(c.x, c.y);
        EXPECT_NEAR(static_cast<int>(got >> 16 & 0xFF), static_cast<int>(c.rgb >> 16 & 0xFF), 1) << c.x << "," << c.y;
        EXPECT_NEAR(static_cast<int>(got >> 8 & 0xFF), static_cast<int>(c.rgb >> 8 & 0xFF), 1) << c.x << "," << c.y;
    }
    EXPECT_EQ(sampler.Sample(-1, -1), bitmap.GetPixel(0, 0));
    EXPECT_EQ(sampler.Sample(2, 1), bitmap.GetPixel(2, 1));
}

TEST(Bmp32Test, OnlyThirtyTwoBitBitmaps) {
    TBitmap colour24(2, 2, TPixelFormat::pf24bit);
    TBmp32 sampler;
    EXPECT_THROW(sampler.Attach(colour24), std::runtime_error);
    TBitmap destination(4, 4);
    destination.SetPixel(1, 1, 77);
    RotateBitmap32(destination, colour24, 0, 1);
    EXPECT_EQ(destination.GetPixel(1, 1), 77u);
}

TEST(Bmp32Test, RotationByAHalfTurnMirrorsAboutTheCentre) {
    const TBitmap source = Ramp(5, 5);
    TBitmap straight(5, 5), turned(5, 5);
    RotateBitmap32(straight, source, 0, 1);
    RotateBitmap32(turned, source, std::acos(-1), 1);
    EXPECT_EQ(straight.GetPixel(3, 1), source.GetPixel(3, 1));
    EXPECT_EQ(turned.GetPixel(3, 1), source.GetPixel(1, 3));
    EXPECT_EQ(turned.GetPixel(0, 2), turned.GetPixel(0, 3)); // the marker row
}

} // namespace
