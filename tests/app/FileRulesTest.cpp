// The save dialogs' extensions and paths and the open preview's line.
#include "app/commands/uFileRules.h"

#include <gtest/gtest.h>

// Filter indexes count from 1. Index 0, the "All files" entry (6 for Data, 7 for View) and the
// index past it have no default extension and give an empty string.
TEST(FileRules, DefaultExtensionsOfTheFilters) {
    const char* data[] = {"", ".fit", ".png", ".tif", ".txt", ".raw", "", ""};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(DefaultSaveExtension(TSaveKind::Data, i), data[i]) << i;
    const char* view[] = {"", ".jpg", ".png", ".png", ".tif", ".tif", ".bmp", "", ""};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(DefaultSaveExtension(TSaveKind::View, i), view[i]) << i;
    // View filters 2 and 3 share .png, and 4 and 5 share .tif, so only the index tells the
    // sixteen-bit choice apart.
    EXPECT_TRUE(IsSixteenBitViewFilter(3));
    EXPECT_TRUE(IsSixteenBitViewFilter(5));
    EXPECT_FALSE(IsSixteenBitViewFilter(2));
}

TEST(FileRules, PathOfAConfirmedDialog) {
    struct Case {
        TSaveKind kind;
        int filter;
        const char* chosen;
        const char* path;
    };
    // A dot in a folder name is no extension: "/d.x/m31" still gets ".png". An unsupported
    // extension is replaced under a specific filter but extended under "All files": "m31.gif"
    // becomes "m31.fit" with filter 1 and "m31.gif.fit" with filter 6.
    const Case cases[] = {
        {TSaveKind::Data, 3, "/d/m31", "/d/m31.tif"},
        {TSaveKind::Data, 2, "/d.x/m31", "/d.x/m31.png"},
        {TSaveKind::View, 1, "/d/m31.fit", "/d/m31.jpg"},
        {TSaveKind::Data, 1, "/d/m31.gif", "/d/m31.fit"},
        // A typed extension of another of the dialog's formats chooses that format.
        {TSaveKind::Data, 4, "/d/m67.fit", "/d/m67.fit"},
        {TSaveKind::Data, 1, "/d/m31.png", "/d/m31.png"},
        {TSaveKind::Data, 1, "/d/m31.jpg", "/d/m31.fit"},
        {TSaveKind::View, 1, "/d/m31.bmp", "/d/m31.bmp"},
        // Another extension of the filter's own format is kept.
        {TSaveKind::Data, 1, "/d/m31.fits", "/d/m31.fits"},
        {TSaveKind::Data, 1, "/d/m31.FTS", "/d/m31.FTS"},
        {TSaveKind::Data, 3, "/d/m31.tiff", "/d/m31.tiff"},
        {TSaveKind::View, 1, "/d/m31.jpeg", "/d/m31.jpeg"},
        {TSaveKind::View, 5, "/d/m31.tiff", "/d/m31.tiff"},
        // "All files": a format the dialog writes is kept, anything else gets the default.
        {TSaveKind::Data, 6, "/d/m31.fts", "/d/m31.fts"},
        {TSaveKind::Data, 6, "/d/m31.FITS", "/d/m31.FITS"},
        {TSaveKind::Data, 6, "/d/m31.raw", "/d/m31.raw"},
        {TSaveKind::Data, 6, "/d/m31.jpeg", "/d/m31.jpeg"},
        {TSaveKind::Data, 6, "/d/m31", "/d/m31.fit"},
        {TSaveKind::Data, 6, "/d/m31.gif", "/d/m31.gif.fit"},
        {TSaveKind::Data, 6, "/d/.hidden", "/d/.hidden.fit"},
        {TSaveKind::View, 7, "/d/m31.tiff", "/d/m31.tiff"},
        {TSaveKind::View, 7, "/d/m31.txt", "/d/m31.txt.jpg"},
        {TSaveKind::View, 7, "/d/m31", "/d/m31.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(SaveDialogPath(c.chosen, c.kind, c.filter), c.path) << c.chosen;
}

// The result is a filter index, or 0 when the name selects none. The current filter wins if its
// format matches, so View 3 keeps "m67.png" at 3, while View 1 moves to 2, the first .png filter.
// A bare ".png" counts as a name without an extension.
TEST(FileRules, TheFilterATypedExtensionChooses) {
    const struct {
        TSaveKind kind;
        int filter;
        const char* name;
        int chosen;
    } cases[] = {
        {TSaveKind::Data, 4, "m67.fit", 1},  {TSaveKind::Data, 1, "m67.FTS", 1}, {TSaveKind::Data, 1, "m67.txt", 4},
        {TSaveKind::Data, 1, "m67.tiff", 3}, {TSaveKind::Data, 1, "m67.jpg", 0}, {TSaveKind::Data, 1, "m67", 0},
        {TSaveKind::View, 1, "m67.png", 2},  {TSaveKind::View, 3, "m67.png", 3}, {TSaveKind::View, 5, "m67.tif", 5},
        {TSaveKind::View, 2, "m67.tif", 4},  {TSaveKind::View, 1, "m67.fit", 0}, {TSaveKind::View, 1, ".png", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SaveFilterOfName(c.name, c.kind, c.filter), c.chosen) << c.name;
}

TEST(FileRules, OpenPreviewLine) {
    EXPECT_EQ(OpenPreviewInfo(640, 480, 16, "2024-05-31 21:07"), "640 x 480 x 16     2024-05-31 21:07");
    // Depths 33 and 65 are shown as 32 and 64. The five separating spaces stay even when the date
    // is empty.
    EXPECT_EQ(OpenPreviewInfo(10, 20, 33, ""), "10 x 20 x 32     ");
    EXPECT_EQ(OpenPreviewInfo(10, 20, 65, ""), "10 x 20 x 64     ");
    EXPECT_EQ(FormatFileDate(std::nullopt), "");
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so month 4 is May.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 31;
    local.tm_hour = 21;
    local.tm_min = 7;
    // A negative value makes mktime work out daylight saving itself. The zero from the initialiser
    // would mean standard time and could shift the expected 21:07 by an hour.
    local.tm_isdst = -1;
    EXPECT_EQ(FormatFileDate(std::mktime(&local)), "2024-05-31 21:07");
}
