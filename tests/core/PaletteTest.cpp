/*
 * Checks the colour palettes, both the built-in ones chosen by number and those read from text.
 * Built-in palettes are compared with known colours at chosen entries, including the values
 * interpolated between fixed points and the repeated grey bands. Text palettes have a title line,
 * a count and then lines of index, red, green and blue; the tests write them to temporary files or
 * pass them as a stream. A read that fails must leave both type and colours unchanged, which
 * SamePalette checks against a reference.
 */
#include "core/ImaPalette.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Puts red in the highest of the three bytes, the layout PackedColour uses, so that both accessors
// can be held to one expected number.
uint32_t Rgb(const TPaletteEntry& e) { return uint32_t(e.Red) << 16 | uint32_t(e.Green) << 8 | uint32_t(e.Blue); }

// Binary mode keeps the \r\n and \n endings exactly as given. The stream is a temporary, so it is
// flushed and closed at the end of its statement, before the path is handed to a reader.
std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool SamePalette(const TQPalette& a, const TQPalette& b) {
    if (a.GetType() != b.GetType()) return false;
    for (int i = 0; i < TQPalette::kSize; ++i)
        if (a.PackedColour(i) != b.PackedColour(i)) return false;
    return true;
}

} // namespace

TEST(Palette, BuiltInPalettesHaveTheirDefinedColours) {
    // Type 1 is the grey ramp reversed: entry 55 is 255 - 55 = 200, or 0xC8. Type 9 gives plain
    // grey at entry 77 (0x4D) but must still report itself as 9.
    const struct {
        int type, index;
        uint32_t colour;
    } cases[] = {
        {0, 0, 0x000000},   {0, 100, 0x646464}, {0, 255, 0xFFFFFF}, {1, 0, 0xFFFFFF},   {1, 55, 0xC8C8C8},
        {1, 255, 0x000000}, {2, 85, 0xFF0000},  {2, 170, 0xFFFF00}, {3, 63, 0x0000FF},  {3, 127, 0x00FF00},
        {3, 191, 0xFF0000}, {3, 223, 0xFFFF00}, {4, 42, 0xFF0000},  {4, 170, 0x007FFF}, {4, 223, 0xFF3F3F},
        {6, 0, 0x200020},   {6, 100, 0xE040E0}, {6, 200, 0xFFFF00}, {6, 255, 0xFFFFC0}, {9, 77, 0x4D4D4D},
    };
    TQPalette palette;
    for (const auto& c : cases) {
        palette.SetType(c.type, 0);
        EXPECT_EQ(palette.GetType(), c.type);
        EXPECT_EQ(palette.PackedColour(c.index), c.colour) << c.type << " " << c.index;
        EXPECT_EQ(Rgb(palette.Entry(c.index)), c.colour);
    }
}

TEST(Palette, GapsAreInterpolatedChannelByChannel) {
    TQPalette palette;
    palette.SetType(2, 0);
    // Halfway between black (0) and red (85), and between yellow (170) and white (255).
    EXPECT_EQ(palette.PackedColour(42), 0x7E0000u);
    EXPECT_EQ(palette.PackedColour(212), 0xFFFF7Eu);
    // Red climbs by 3 an entry, 255 over 85 steps, so entry 42 is 126 or 0x7E. It must never fall
    // on the way.
    for (int i = 1; i < 85; ++i) EXPECT_GE(palette.Entry(i).Red, palette.Entry(i - 1).Red);
}

TEST(Palette, BandsRepeatTheGreyRamp) {
    TQPalette palette;
    // One band is just the plain grey ramp, so the type reported is 0 and not 5.
    palette.SetType(5, 1);
    EXPECT_EQ(palette.GetType(), 0);
    EXPECT_EQ(palette.PackedColour(128), 0x808080u);

    // Two bands take 128 entries each: the first ends in white at 127 and the second starts from
    // black at 128.
    palette.SetType(5, 2);
    EXPECT_EQ(palette.GetType(), 5);
    EXPECT_EQ(palette.PackedColour(127), 0xFFFFFFu);
    EXPECT_EQ(palette.PackedColour(128), 0x000000u);
    EXPECT_EQ(palette.PackedColour(255), 0xFFFFFFu);

    // The 50 bands fill entries 0 to 249; the six left over start again from black.
    palette.SetType(5, 1000); // at most 50 bands of 5 entries
    EXPECT_EQ(palette.PackedColour(4), 0xFFFFFFu);
    EXPECT_EQ(palette.PackedColour(5), 0x000000u);
    EXPECT_EQ(palette.PackedColour(249), 0xFFFFFFu);
    EXPECT_EQ(palette.PackedColour(250), 0x000000u);
}

TEST(Palette, AssignCopiesColoursAndType) {
    TQPalette a, b;
    a.SetType(3, 0);
    a.Assign(b);
    EXPECT_TRUE(SamePalette(a, b));
}

TEST(Palette, FileWithTitleLineIsRead) {
    // The first line is a number but is still the title; the rest of an entry's line is ignored.
    const std::string path = WriteFile("good.pal", "12\r\n\r\n  3\r\n0 0 0 255 dark blue\r\n"
                                                   "128 255 0 0\r\n  255   255 255 0\r\n");
    TQPalette palette;
    ASSERT_TRUE(palette.LoadFromFile(path));
    // A palette from a file reports a type of its own.
    EXPECT_EQ(palette.GetType(), TQPalette::kFileType);
    EXPECT_EQ(palette.PackedColour(0), 0x0000FFu);
    EXPECT_EQ(palette.PackedColour(128), 0xFF0000u);
    EXPECT_EQ(palette.PackedColour(255), 0xFFFF00u);
    // Entry 64 is halfway between 0 and 128, where red and blue are both 127.5. Red comes out as
    // 128 (0x80) and blue as 127 (0x7F), so they still add up to 255.
    EXPECT_EQ(palette.PackedColour(64), 0x80007Fu);
}

TEST(Palette, EntriesOutsideTheRangeAreSkippedAndColoursKeptToAByte) {
    // The count of 4 includes the lines that get skipped. Only entry 100 is used, with 300 cut to
    // 255 and -5 raised to 0.
    const std::string path = WriteFile("range.pal", "Palette\n4\n-1 9 9 9\n256 9 9 9\n100 300 -5 7\n1000 1 1 1\n");
    TQPalette palette;
    ASSERT_TRUE(palette.LoadFromFile(path));
    EXPECT_EQ(palette.PackedColour(0), 0x000000u);
    EXPECT_EQ(palette.PackedColour(100), 0xFF0007u);
    EXPECT_EQ(palette.PackedColour(255), 0xFFFFFFu);
}

TEST(Palette, BadOrMissingFilesLeaveThePaletteAlone) {
    // Some cases, such as short.pal, start with a valid entry before they go wrong, so no colour
    // may reach the palette until the whole text has been accepted. The last number is too large
    // even for 64 bits.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty.pal", ""},
        {"title.pal", "Only a title\n"},
        {"nocount.pal", "Title\nthree\n0 1 2 3\n"},
        {"zero.pal", "Title\n0\n"},
        {"short.pal", "Title\n3\n0 1 2 3\n10 20 30 40\n"},
        {"word.pal", "Title\n2\n0 1 2 3\n10 red 30 40\n"},
        {"truncated.pal", "Title\n1\n0 1 2"},
        {"hugenumber.pal", "Title\n1\n0 1 2 99999999999999999999\n"},
    };
    TQPalette reference;
    reference.SetType(4, 0);
    for (const auto& c : cases) {
        TQPalette palette;
        palette.SetType(4, 0);
        EXPECT_FALSE(palette.LoadFromFile(WriteFile(c.name, c.text))) << c.name;
        EXPECT_TRUE(SamePalette(palette, reference)) << c.name;
    }
    TQPalette palette;
    palette.SetType(4, 0);
    EXPECT_FALSE(palette.LoadFromFile(testing::TempDir() + "/no-such-palette.pal"));
    // The path of a folder must fail like a missing file.
    EXPECT_FALSE(palette.LoadFromFile(testing::TempDir()));
    EXPECT_TRUE(SamePalette(palette, reference));
}

TEST(Palette, TextReaderAgreesWithTheFileReader) {
    std::istringstream text("Title\n2\n0 10 20 30\n255 40 50 60\n");
    TQPalette palette;
    ASSERT_TRUE(ReadPaletteText(text, palette));
    // 10, 20 and 30 are 0x0A, 0x14 and 0x1E.
    EXPECT_EQ(palette.PackedColour(0), 0x0A141Eu);
    EXPECT_EQ(palette.PackedColour(255), 0x28323Cu);
}
