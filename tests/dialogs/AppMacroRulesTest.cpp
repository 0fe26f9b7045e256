/*
 * Checks the rules behind a macro run on a list of images, as plain functions without a dialog.
 * List items and dropped files become entries with a caption and a path, results get a numbered
 * name, and the format and folder decide where a result is written. The remaining rules limit what
 * can be typed into the name edits and turn progress into a gauge position or a percentage.
 */
#include "dialogs/macros/AppMacroRules.h"

#include <gtest/gtest.h>

// The typed text's length is the minimum number of digits: 0001 pads to four, and 999999 grows to
// seven. Text that is no number counts from 0 but keeps its length, so x9 gives 00, 01 and 02.
TEST(AppMacroRules, ResultsAreNumberedFromTheNumberEdit) {
    const struct {
        const char* number;
        const char* names[3];
    } cases[] = {
        {"0001", {"Test0001.fit", "Test0002.fit", "Test0003.fit"}},
        {"7", {"Test7.fit", "Test8.fit", "Test9.fit"}},
        {"", {"Test0.fit", "Test1.fit", "Test2.fit"}},
        {"x9", {"Test00.fit", "Test01.fit", "Test02.fit"}},
        {"999999", {"Test999999.fit", "Test1000000.fit", "Test1000001.fit"}},
    };
    for (const auto& c : cases) {
        const TMacroNumbering numbering = ParseMacroNumbering(c.number);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(MacroOutputName("Test", numbering.Width, numbering.First + k), c.names[k]) << c.number;
    }
}

// The data format keeps the source's own extension, here .fts, while the others replace it. A
// given folder replaces the source's folder, with or without a closing slash.
TEST(AppMacroRules, TheFormatSetsTheExtensionAndTheFolderTheLocation) {
    const struct {
        const char* path;
        const char* folder;
        int format;
        const char* expected;
    } cases[] = {
        {"/data/m42.fts", "", mfFits, "/data/m42.fts"},
        {"/data/m42.fts", "", mfPngFits, "/data/m42.png"},
        {"/data/m42.fts", "", mfPng16, "/data/m42.png"},
        {"/data/m42.fts", "", mfPng8, "/data/m42.png"},
        {"/data/m42.fts", "", mfJpeg, "/data/m42.jpg"},
        {"/data/m42.fts", "", mfBmp, "/data/m42.bmp"},
        {"/data/m42.fts", "/out", mfFits, "/out/m42.fts"},
        {"/data/m42.fts", "/out/", mfJpeg, "/out/m42.jpg"},
        // A dot of the folder is no extension.
        {"/data/v1.2/m42", "", mfJpeg, "/data/v1.2/m42.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacroOutputPath(c.path, c.folder, c.format), c.expected) << c.path << " " << c.format;
    EXPECT_TRUE(MacroFormatIsData(mfFits));
    EXPECT_TRUE(MacroFormatIsData(mfPngFits));
    for (const int format : {mfPng16, mfPng8, mfJpeg, mfBmp}) EXPECT_FALSE(MacroFormatIsData(format)) << format;
}

// The number edit takes ASCII digits only, so U+0663, a digit in Unicode, is refused. The prefix
// edit does take letters beyond ASCII.
TEST(AppMacroRules, TheNameEditsRefuseTheirCharacters) {
    for (const char32_t c : {U' ', U'*', U'<', U'>', U'?', U'|', U'\b'})
        EXPECT_FALSE(MacroPrefixCharAccepted(c)) << int(c);
    for (const char32_t c : {U'a', U'Z', U'_', U'-', U'0', U'\u00e9'}) EXPECT_TRUE(MacroPrefixCharAccepted(c)) << int(c);
    for (const char32_t c : {U'0', U'5', U'9'}) EXPECT_TRUE(MacroNumberCharAccepted(c));
    for (const char32_t c : {U'a', U'-', U' ', U'\b', U'\u0663'}) EXPECT_FALSE(MacroNumberCharAccepted(c)) << int(c);
}

// An open window is recognised by its brackets. They are stripped from the path, and the folder is
// not put in front.
TEST(AppMacroRules, ListItemsAreFilesOrOpenWindows) {
    const TMacroImageEntry file = MacroEntryFromListItem("m42.fit", "/data");
    EXPECT_EQ(file.Caption, "m42.fit");
    EXPECT_EQ(file.Path, "/data/m42.fit");
    const TMacroImageEntry window = MacroEntryFromListItem("[ #3 m42.fit ]", "/data");
    EXPECT_EQ(window.Caption, "[ #3 m42.fit ]");
    EXPECT_EQ(window.Path, "#3 m42.fit");
}

// Case is ignored and the last dot of the file name counts. A name that is only .fit has no
// extension, and neither has a file whose folder contains the dot.
TEST(AppMacroRules, DroppedFilesNeedAnExtensionOfTheFilter) {
    const std::string filter = "FITS files (*.fit;*.fits;*.fts)";
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"/data/m42.fit", true}, {"/data/M42.FTS", true}, {"/data/a.b.fits", true}, {"/data/m42.png", false},
        {"/data/.fit", false},   {"/data/m42", false},    {"/data.fit/m42", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MacroFileFitsFilter(c.name, filter), c.accepted) << c.name;
    // The extension must occur past the text's first character.
    EXPECT_FALSE(MacroFileFitsFilter("m42.fit", ".fit files"));
}

// Only captions are compared, so the same name from another folder is a duplicate, also within one
// batch. The result tells whether at least one entry was added.
TEST(AppMacroRules, AnEntryWhoseCaptionIsListedIsSkipped) {
    std::vector<TMacroImageEntry> list{{"m42.fit", "/a/m42.fit"}};
    EXPECT_FALSE(AddMacroEntries(list, {{"m42.fit", "/b/m42.fit"}}));
    EXPECT_TRUE(AddMacroEntries(list, {{"m43.fit", "/b/m43.fit"}, {"m42.fit", "/c/m42.fit"},
                                       {"m43.fit", "/c/m43.fit"}}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Path, "/a/m42.fit");
    EXPECT_EQ(list[1].Path, "/b/m43.fit");
}

// 1040 is exactly 40 ms after the last drawing and still too early; 1041 draws. The stored time
// moves only with a redraw, otherwise frequent calls would keep postponing it.
TEST(AppMacroRules, ProgressIsRedrawnAtMostEvery40Ms) {
    int64_t last = 1000;
    EXPECT_FALSE(MacroProgressUpdate(100, 50, 0, 0, 1040, last).Redraw);
    TMacroProgressStep step = MacroProgressUpdate(100, 50, 0, 0, 1041, last);
    EXPECT_TRUE(step.Redraw);
    EXPECT_EQ(step.Gauge, 50);
    EXPECT_EQ(last, 1041);
    // The part's range placed in the whole: part 1 of 2 at its middle.
    step = MacroProgressUpdate(100, 50, 1, 2, 2000, last);
    EXPECT_TRUE(step.Redraw);
    EXPECT_EQ(step.Gauge, 75);
    // The end and an empty range draw nothing.
    EXPECT_FALSE(MacroProgressUpdate(100, 100, 0, 0, 9000, last).Redraw);
    EXPECT_FALSE(MacroProgressUpdate(0, 0, 0, 0, 9000, last).Redraw);
    EXPECT_EQ(last, 2000);
}

// 3 of 8 is 37.5 and is cut to 37. An empty list gives 0 % instead of dividing by zero.
TEST(AppMacroRules, PercentOfTheImagesDone) {
    EXPECT_EQ(MacroPercentText(0, 8), "0 %");
    EXPECT_EQ(MacroPercentText(3, 8), "37 %");
    EXPECT_EQ(MacroPercentText(8, 8), "100 %");
    EXPECT_EQ(MacroPercentText(1, 0), "0 %");
}
