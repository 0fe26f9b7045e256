// The display parts: tone rows and palette, the map's borders, display table, flips and dark frame.
#include "plugin/picamdesk/common/uDisplayParts.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayPartsTest, ToneRowsArePaddedAndRowZeroIsShownAtTheBottom) {
    TGrayTone tone;
    EXPECT_EQ(tone.Width(), 64);
    tone.SetSize(130, 3);
    EXPECT_EQ(tone.Stride(), 132);
    tone.SetPixel(2, 0, 0x1234);
    tone.SetPixel(130, 0, 0xFFFF); // outside: nothing
    EXPECT_EQ(tone.Byte(2, 0), 0x12);
    const QImage image = tone.Image();
    EXPECT_EQ(image.size(), QSize(130, 3));
    EXPECT_EQ(image.pixel(2, 2), qRgb(0x12, 0x12, 0x12));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
    tone.SetPaletteEntry(7, 0x00FF0000); // blue as a platform colour
    EXPECT_EQ(tone.PaletteEntry(7), qRgb(0, 0, 255));
    tone.SetWidth(10);
    EXPECT_EQ(tone.PaletteEntry(7), qRgb(7, 7, 7));
}

TEST(DisplayPartsTest, MapBordersAndMinMax) {
    TDualmap map;
    EXPECT_EQ(map.PixelCount(), 128 * 128);
    map.SetSize(3, 1);
    map.SetPixel(0, 0, 100);
    map.SetPixel(1, 0, 50);
    map.SetPixel(2, 0, 60);
    map.SetPixel(3, 0, 9); // outside: ignored
    struct Case { int x, y; uint16_t pixel, mirrored; };
    const Case cases[] = {{-1, 0, 0, 50}, {3, 0, 0, 60}, {1, 0, 50, 50}, {0, -1, 0, 100}, {-5, 0, 0, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(map.Pixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
        EXPECT_EQ(map.MirroredPixel(c.x, c.y), c.mirrored) << c.x << "," << c.y;
    }
    uint16_t low = 0, high = 0;
    map.MinMax(low, high);
    EXPECT_EQ(low, 50);
    EXPECT_EQ(high, 100);
    EXPECT_DOUBLE_EQ(map.Mean(), 70);
    map.StoreDark();
    map.SetPixel(0, 0, 1);
    EXPECT_EQ(map.DarkPixel(0, 0), 100);
    EXPECT_EQ(map.DarkMinimum(), 50);
    EXPECT_EQ(map.DarkMaximum(), 100);
}

TEST(DisplayPartsTest, DisplayTable) {
    TDualmap map;
    struct Case { int low, high, value, display; };
    const Case cases[] = {
        {0, 65535, 1234, 1234},  {1000, 1000, 999, 0},   {1000, 1000, 1000, 1000}, {1000, 1000, 1001, 65535},
        {1000, 3000, 1000, 0},   {1000, 3000, 3000, 65535}, {1000, 3000, 2000, 32767}, {1000, 3000, 500, 0},
        {-5, 70000, 40000, 40000}, {3000, 1000, 2999, 0},
    };
    for (const Case& c : cases) {
        map.SetDisplayRange(c.low, c.high);
        EXPECT_EQ(map.Display(static_cast<uint16_t>(c.value)), c.display) << c.low << ".." << c.high << " " << c.value;
    }
    map.SetSize(2, 1);
    map.SetDisplayRange(0, 512);
    map.SetPixel(0, 0, 256);
    map.SetPixel(1, 0, 600);
    map.Render();
    EXPECT_EQ(map.Tone().Byte(0, 0), 127);
    EXPECT_EQ(map.Tone().Byte(1, 0), 255);
}

TEST(DisplayPartsTest, FlipsAndTwiceRestores) {
    TDualmap map;
    map.SetSize(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) map.SetPixel(x, y, static_cast<uint16_t>(10 * y + x));
    map.FlipHorizontal();
    EXPECT_EQ(map.Pixel(0, 0), 2);
    EXPECT_EQ(map.Pixel(2, 1), 10);
    map.FlipHorizontal();
    map.FlipVertical();
    EXPECT_EQ(map.Pixel(0, 0), 10);
    EXPECT_EQ(map.Pixel(2, 1), 2);
    map.FlipVertical();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(map.Pixel(x, y), 10 * y + x);
}

TEST(DisplayPartsTest, HeatPalette) {
    TDualmap map;
    map.SetPalette(TDualmap::kHeatPalette);
    EXPECT_EQ(map.PaletteMode(), 300);
    const struct { int index; QRgb colour; } cases[] = {
        {0, qRgb(0, 0, 0)}, {85, qRgb(255, 0, 0)}, {86, qRgb(255, 0, 0)}, {170, qRgb(255, 252, 0)},
        {171, qRgb(255, 255, 0)}, {254, qRgb(255, 255, 249)}, {255, qRgb(255, 255, 255)}};
    for (const auto& c : cases) EXPECT_EQ(map.Tone().PaletteEntry(c.index), c.colour) << c.index;
    map.SetPalette(TDualmap::kGreyPalette);
    EXPECT_EQ(map.Tone().PaletteEntry(85), qRgb(85, 85, 85));
}

TEST(DisplayPartsTest, TextHolderCopiesItsLines) {
    std::vector<std::string> lines{"PRINT 1", "END"};
    TTXTDat holder;
    holder.SetLines(lines);
    lines[0] = "changed";
    EXPECT_EQ(holder.Lines(), (std::vector<std::string>{"PRINT 1", "END"}));
}

} // namespace
