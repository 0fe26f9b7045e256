#include "core/Img32.h"

#include "Img32Probe.h"
#include "core/LibUiHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

// Table values computed with Python (tests/data/tables/make_reference_tables.py):
// round((i / 255) ** 2.2 * 4095), round((j / 4095) ** (1 / 2.2) * 255).
TEST(Img32Gamma, TablesMatchIndependentlyComputedValues) {
    const int linear[][2] = {{0, 0}, {1, 0}, {10, 3}, {64, 196}, {128, 899}, {186, 2045}, {200, 2400}, {254, 4060}, {255, 4095}};
    for (const auto& c : linear) EXPECT_EQ(LinearOf[c[0]], c[1]) << c[0];
    const int gamma[][2] = {{0, 0}, {1, 6}, {2, 8}, {100, 47}, {1000, 134}, {2047, 186}, {3071, 224}, {4094, 255}, {4095, 255}};
    for (const auto& c : gamma) EXPECT_EQ(GammaOf[c[0]], c[1]) << c[0];
    EXPECT_EQ(GammaDecode(-1), 0);
    EXPECT_EQ(GammaEncode(0), 0);
}

TEST(Img32Light, AddAndBlendGiveTheNumbersOfLinearLight) {
    TImg32 r;
    BlackRaster(r, 4, 1);
    r.SetPixel(0, 0, 0x808080);
    r.AddLight(0, 0, kWhite, 1); // mid-grey plus white saturates
    EXPECT_EQ(r.GetPixel(0, 0), 0xFFFFFFu);
    r.BlendColor(1, 0, kWhite, 0.5); // half of 4095 in linear light, encoded
    EXPECT_EQ(r.GetPixel(1, 0), 0xBABABAu); // 186
    r.SetPixel(2, 0, 0x404040);
    r.AddLight(2, 0, 0x808080, 0.5); // 196 + (899 x 2048 shr 12) = 645 -> 110
    EXPECT_EQ(r.GetPixel(2, 0), 0x6E6E6Eu);
    r.SetPixel(3, 0, 0x202020);
    r.BlendColor(3, 0, 0x808080, 0.25); // (LinearOf[32] x 3072 + 899 x 1024) shr 12 -> 72
    EXPECT_EQ(r.GetPixel(3, 0), 0x484848u);
}

TEST(Img32Light, ChannelsAreSeparateAndTheFourthByteIsCleared) {
    TImg32 r;
    BlackRaster(r, 1, 1);
    r.SetPixel(0, 0, 0xCC000000u);
    r.BlendColor(0, 0, 0xFF0000, 0.5);
    EXPECT_EQ(r.GetPixel(0, 0), 0xBA0000u);
    r.AddLight(0, 0, 0x0000FF, 1);
    EXPECT_EQ(r.GetPixel(0, 0), 0xBA00FFu);
}

TEST(Img32Light, CoverageLimitsAndOutsidePixels) {
    TImg32 r;
    BlackRaster(r, 2, 2);
    r.SetPixel(0, 0, 0x102030);
    r.BlendColor(0, 0, kWhite, 1.0 / 8192 - 1e-6); // rounds to 0 of 4096: nothing
    r.AddLight(0, 0, kWhite, -1);
    r.BlendColor(0, 0, kWhite, std::nan(""));
    EXPECT_EQ(r.GetPixel(0, 0), 0x102030u);
    r.BlendColor(1, 1, 0x123456, 7); // beyond 1 writes the colour
    EXPECT_EQ(r.GetPixel(1, 1), 0x123456u);
    r.AddLight(5, 0, kWhite, 1);
    r.BlendColor(-1, 0, kWhite, 1);
    EXPECT_EQ(r.GetPixel(5, 0), 0u);
    EXPECT_EQ(AddedWhite(2), 0xFFFFFFu);
}

TEST(Img32Colour, ChannelOperations) {
    EXPECT_EQ(AddColorSat(0x10F080, 0x202020), 0x30FFA0u);
    EXPECT_EQ(SubColorSat(0x10F080, 0x202020), 0x00D060u);
    EXPECT_EQ(MixColor(0x000000, 0xFFFFFF, 128), 0x7F7F7Fu);
    EXPECT_EQ(MixColor(0x123456, 0xFFFFFF, 0), 0x123456u);
    EXPECT_EQ(MixColor(0x123456, 0xABCDEF, 256), 0xABCDEFu);
    EXPECT_EQ(BlendAlpha8(0xCC000000u, 0xFFFFFF, 64), 0x3F3F3Fu);
    EXPECT_EQ(SwapRedBlue(0xAA112233u), 0xAA332211u);
    uint32_t v = 0x00112233;
    SwapRedBlueInPlace(v);
    EXPECT_EQ(v, 0x00332211u);
}

TEST(Img32Colour, SystemColoursArriveInPixelOrder) {
    auto previous = SetSysColorHandler([](int index) { return index == COLOR_HIGHLIGHT ? 0x00FF8000u : 0u; });
    EXPECT_EQ(GetSysColorPixel(COLOR_HIGHLIGHT), 0x000080FFu); // platform 0x00BBGGRR -> 0x00RRGGBB
    SetSysColorHandler(previous);
}

TEST(Img32Raster, OwnBufferIsAlignedAndSizedOnce) {
    TImg32 r;
    EXPECT_FALSE(r.IsAllocated());
    EXPECT_EQ(r.GetPixel(0, 0), 0u);
    ASSERT_TRUE(r.SetSize(7, 5));
    EXPECT_EQ(r.Count(), 35);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.Pixels()) % 16, 0u);
    EXPECT_FALSE(r.HasBitmap());
    r.SetPixel(6, 4, 0x123456);
    const uint32_t* pixels = r.Pixels();
    ASSERT_TRUE(r.SetSize(7, 5)); // same size keeps the pixels
    EXPECT_EQ(r.Pixels(), pixels);
    EXPECT_EQ(r.GetPixel(6, 4), 0x123456u);
    EXPECT_EQ(r.PixelAddress(6, 4), r.Pixels() + 4 * 7 + 6);
    r.Clear();
    EXPECT_EQ(r.Width(), 0);
    EXPECT_EQ(r.Pixels(), nullptr);
}

TEST(Img32Raster, OutOfMemoryLeavesAnEmptyRaster) {
    TImg32 r;
    SetPlaneAllocFailAbove(1000);
    EXPECT_FALSE(r.SetSize(100, 100));
    SetPlaneAllocFailAbove(0);
    EXPECT_FALSE(r.IsAllocated());
    EXPECT_EQ(r.Count(), 0);
}

TEST(Img32Raster, BitmapModeDrawsIntoTheBitmapBottomUp) {
    TImg32 r(true);
    ASSERT_TRUE(r.SetSize(4, 3));
    ASSERT_TRUE(r.HasBitmap());
    EXPECT_FALSE(r.Attached());
    r.Fill(0);
    r.SetPixel(1, 0, 0xABCDEF);
    TBitmap* bitmap = r.Bitmap();
    EXPECT_EQ(bitmap->GetPixel(1, 0), 0xABCDEFu); // memory row 0
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(bitmap->ScanLine(2))[1], 0xABCDEFu); // the bottom scan line

    TBitmap shown(5, 2, TPixelFormat::pf32bit);
    TImg32 view;
    view.AttachBitmap(shown);
    EXPECT_TRUE(view.Attached());
    EXPECT_TRUE(view.UseBitmap());
    EXPECT_EQ(view.Width(), 5);
    view.SetPixel(4, 1, 0x010203);
    EXPECT_EQ(shown.GetPixel(4, 1), 0x010203u);
    view.Clear(); // the bitmap belongs to someone else
    EXPECT_EQ(shown.Width(), 5);
    EXPECT_EQ(shown.GetPixel(4, 1), 0x010203u);
}

TEST(Img32Raster, AttachingA24BitBitmapIsRefused) {
    TBitmap rgb(4, 4, TPixelFormat::pf24bit);
    TImg32 r;
    try {
        r.AttachBitmap(rgb);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "BMP not 32 bit");
    }
}

TEST(Img32Raster, PixelAccessOutsideClampsAndWraps) {
    TImg32 r;
    ASSERT_TRUE(r.SetSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) r.SetPixel(x, y, static_cast<uint32_t>(10 * y + x));
    r.SetPixel(3, 0, 99);
    r.SetPixel(0, -1, 99);
    EXPECT_EQ(r.GetPixel(3, 0), 0u);
    EXPECT_EQ(r.GetPixel(-1, 1), 0u);
    EXPECT_EQ(r.GetPixelClamped(-5, 9), 10u);
    EXPECT_EQ(r.GetPixelClamped(8, -2), 2u);
    EXPECT_EQ(r.GetPixelWrapped(-1, 2), 2u);
    EXPECT_EQ(r.GetPixelWrapped(7, -3), 11u);
    int x = -4, y = 5;
    r.ClampPoint(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
}

TEST(Img32Raster, RectanglesAndLinesAreClipped) {
    TImg32 r;
    BlackRaster(r, 6, 5);
    r.FillRect(4, 3, 8, -2, 7); // corners in any order
    EXPECT_EQ(r.GetPixel(4, 0), 7u);
    EXPECT_EQ(r.GetPixel(5, 3), 7u);
    EXPECT_EQ(r.GetPixel(3, 3), 0u);
    EXPECT_EQ(r.GetPixel(4, 4), 0u);
    r.Fill(0);
    r.HLine(3, 1, 2, 5); // second bound smaller: nothing
    r.VLine(2, 4, 0, 5);
    EXPECT_EQ(r.GetPixel(2, 2), 0u);
    r.FrameRect(1, 4, 1, 3, 9);
    const char* expected[] = {"......", ".xxxx.", ".x..x.", ".xxxx.", "......"};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(r.GetPixel(x, y) == 9, expected[y][x] == 'x') << x << "," << y;
}

TEST(Img32Raster, CopyCenteredCropsOrBorders) {
    TImg32 big, small, same;
    ASSERT_TRUE(big.SetSize(5, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) big.SetPixel(x, y, static_cast<uint32_t>(10 * y + x));
    ASSERT_TRUE(small.SetSize(3, 2));
    small.CopyCentered(big); // offset (1, 1)
    EXPECT_EQ(small.GetPixel(0, 0), 11u);
    EXPECT_EQ(small.GetPixel(2, 1), 23u);
    TImg32 wide;
    ASSERT_TRUE(wide.SetSize(9, 5));
    wide.CopyCentered(big); // offset (-2, 0): a border of 0
    EXPECT_EQ(wide.GetPixel(1, 3), 0u);
    EXPECT_EQ(wide.GetPixel(2, 3), 30u);
    EXPECT_EQ(wide.GetPixel(6, 4), 44u);
    EXPECT_EQ(wide.GetPixel(7, 4), 0u);
    ASSERT_TRUE(same.SetSize(5, 5));
    same.CopyCentered(big);
    EXPECT_EQ(same.GetPixel(4, 4), 44u);
}

TEST(Img32Raster, LoadsPixelBuffers) {
    TImg32 r;
    ASSERT_TRUE(r.SetSize(3, 2));
    const uint32_t words[6] = {0xFF000001u, 0x00000002u, 0x80000003u, 4, 5, 6};
    r.LoadFromBuffer32(words, true); // opacity becomes transparency
    EXPECT_EQ(r.GetPixel(0, 0), 0x00000001u);
    EXPECT_EQ(r.GetPixel(1, 0), 0xFF000002u);
    EXPECT_EQ(r.GetPixel(2, 0), 0x7F000003u);
    r.LoadFromBuffer32(words, false);
    EXPECT_EQ(r.GetPixel(0, 0), 0xFF000001u);
    // 24-bit rows of 9 bytes padded to 12.
    std::vector<uint8_t> padded(24, 0xEE);
    const uint8_t row0[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, row1[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    std::copy(row0, row0 + 9, padded.begin());
    std::copy(row1, row1 + 9, padded.begin() + 12);
    r.LoadFromBuffer24(padded.data(), true);
    EXPECT_EQ(r.GetPixel(0, 0), 0x030201u);
    EXPECT_EQ(r.GetPixel(2, 0), 0x090807u);
    EXPECT_EQ(r.GetPixel(0, 1), 0x0C0B0Au);
    const uint8_t tight[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    r.LoadFromBuffer24(tight, false);
    EXPECT_EQ(r.GetPixel(0, 1), 0x0C0B0Au);
}

TEST(Img32Downsample, AveragesBlocksInLinearLight) {
    TImg32 source, half;
    BlackRaster(source, 4, 4);
    source.SetPixel(0, 0, 0xFFFFFFFFu); // one white of four, fourth byte 255
    source.SetPixel(2, 0, 0x00FF0000u);
    source.SetPixel(3, 0, 0x00FF0000u);
    source.SetPixel(2, 1, 0x00FF0000u);
    source.SetPixel(3, 1, 0x00FF0000u);
    source.SetPixel(1, 3, 0x00404040u);
    ASSERT_TRUE(half.SetSize(2, 2));
    source.Downsample2x(half);
    // (4095 + 2) shr 2 = 1024 -> 136; the fourth byte plainly: (255 + 2) shr 2 = 64.
    EXPECT_EQ(half.GetPixel(0, 0), 0x40888888u);
    EXPECT_EQ(half.GetPixel(1, 0), 0x00FF0000u);
    // (196 + 2) shr 2 = 49 -> round((49 / 4095) ^ (1 / 2.2) x 255) = 34.
    EXPECT_EQ(half.GetPixel(0, 1), 0x00222222u);
    EXPECT_EQ(half.GetPixel(1, 1), 0u);
}

TEST(Img32Downsample, UsesTheFirstRowsAndColumnsAndRefusesSmallSources) {
    TImg32 source, two, three;
    BlackRaster(source, 5, 5);
    source.SetPixel(4, 4, kWhite); // the fifth row and column are not used
    for (int x = 0; x < 4; ++x) source.SetPixel(x, 3, 0x808080);
    ASSERT_TRUE(two.SetSize(2, 2));
    two.Fill(0x111111);
    source.Downsample2x(two);
    EXPECT_EQ(two.GetPixel(1, 1), two.GetPixel(0, 1));
    EXPECT_EQ(two.GetPixel(1, 0), 0u);
    BlackRaster(three, 3, 3);
    three.Fill(0x111111);
    source.Downsample2x(three);
    EXPECT_EQ(three.GetPixel(0, 0), 0x111111u);
}
