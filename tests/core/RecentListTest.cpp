// The recent-file list: its line format and thumbnail text, the order and limit of its entries,
// and its file.
#include "core/uRecentList.h"

#include "core/LibBitmapDraw.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::string Repeat(std::string_view part, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += part;
    return text;
}

// A 16 x 16 bitmap (bottom-up memory) with the given pixel at (x, r), r counted from the top.
void SetTopPixel(TBitmap& bitmap, int x, int r, uint32_t rgb) { bitmap.SetPixel(x, bitmap.Height() - 1 - r, rgb); }

// The list hands out decoded thumbnails of this size, so a filled bitmap serves as the expected
// picture for a whole entry.
TBitmap Filled(uint32_t rgb, TPixelFormat format = TPixelFormat::pf24bit) {
    TBitmap bitmap(kThumbnailSide, kThumbnailSide, format);
    for (int y = 0; y < kThumbnailSide; ++y)
        for (int x = 0; x < kThumbnailSide; ++x) bitmap.SetPixel(x, y, rgb);
    return bitmap;
}

// Compares colours through GetPixel and not the memory, so a 24-bit and a 32-bit bitmap with the
// same picture count as equal.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

std::vector<std::string> Paths(const TRecentList& list) {
    std::vector<std::string> paths;
    for (const TRecentEntry& e : list.Entries()) paths.push_back(e.path);
    return paths;
}

} // namespace

TEST(RecentListTest, LineOfAnEntryHasTheThumbnailRowsFromTheTop) {
    TBitmap bitmap(16, 16, TPixelFormat::pf32bit);
    SetTopPixel(bitmap, 0, 0, 0xFF8007);  // 31, 16, 0 -> "O@0"
    SetTopPixel(bitmap, 1, 0, 0x081018);  // 1, 2, 3
    SetTopPixel(bitmap, 0, 15, 0x0000FF); // bottom-left: blue
    SetTopPixel(bitmap, 15, 15, 0x07F8FF); // lower 3 bits are lost: 0, 31, 31
    // A channel keeps its upper five bits and becomes the character '0' plus that number: 0xFF >>
    // 3 = 31 gives 'O', 0x80 >> 3 = 16 gives '@'. Red comes first, then green and blue. With 16
    // rows of 16 pixels that makes 768 characters.
    const std::string thumbnail = "O@0" "123" + Repeat("000", 14) + Repeat("000", 16 * 14) + "00O" +
                                  Repeat("000", 14) + "0OO";
    ASSERT_EQ(thumbnail.size(), kThumbnailTextLength);
    EXPECT_EQ(EncodeThumbnail(&bitmap), thumbnail);
    TRecentList list;
    list.Add("/data/m 42 & more.fit", {}, &bitmap);
    EXPECT_EQ(list.FileLines(), (TStringLines{"File=/data/m 42 & more.fit*" + thumbnail}));
    EXPECT_EQ(EncodeThumbnail(nullptr), "");
}

TEST(RecentListTest, ThumbnailRoundTripKeepsTheUpperFiveBits) {
    TBitmap bitmap(16, 16, TPixelFormat::pf24bit);
    uint32_t seed = 12345;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A fixed seed makes the picture the same in every run; the unsigned product wraps by
            // design. The shift drops the lowest eight bits, which repeat quickly in a generator
            // of this kind.
            seed = seed * 1103515245u + 12345u;
            bitmap.SetPixel(x, y, seed >> 8 & 0xFFFFFF);
        }
    TBitmap decoded;
    DecodeThumbnail(EncodeThumbnail(&bitmap), decoded);
    ASSERT_EQ(decoded.Width(), 16);
    ASSERT_EQ(decoded.Height(), 16);
    EXPECT_EQ(decoded.Format(), TPixelFormat::pf24bit);
    // The mask is the loss of the format: 0x123456 would come back as 0x103050.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(decoded.GetPixel(x, y), bitmap.GetPixel(x, y) & 0xF8F8F8) << x << "," << y;
}

TEST(RecentListTest, ThumbnailTextsThatDoNotFit) {
    // Starts with a colour so that the check sees it replaced. A text one character short of 768
    // is not decoded in part; the bitmap becomes black throughout.
    TBitmap decoded = Filled(0x123456);
    DecodeThumbnail(Repeat("O", 767), decoded);
    EXPECT_TRUE(SamePixels(decoded, Filled(0)));
    // Characters outside "0".."O" clamp; characters after the 768th are not read.
    DecodeThumbnail("z 0" + Repeat("OOO", 255) + "junk", decoded);
    // The clamp works on the byte, not on the five bits: 'z' is 74 above '0', and 74 * 8 = 592 is
    // cut to 255, while a regular 'O' gives 31 * 8 = 248. The space lies below '0' and gives 0.
    // Row 15 is the top row here.
    EXPECT_EQ(decoded.GetPixel(0, 15), 0xFF0000u);
    EXPECT_EQ(decoded.GetPixel(15, 0), 0xF8F8F8u);
    // A bitmap smaller than a thumbnail is black beyond its edges, a larger one gives its top-left.
    TBitmap small(2, 1, TPixelFormat::pf24bit);
    // With a height of 1 this row is the top row, so the white pixel becomes the second group of
    // three characters.
    small.SetPixel(1, 0, 0xFFFFFF);
    EXPECT_EQ(EncodeThumbnail(&small), "000OOO" + Repeat("000", 254));
    TBitmap large(20, 20, TPixelFormat::pf24bit);
    // (0, 19) is the top-left corner and is kept. (19, 0), the bottom-right one, lies outside the
    // 16 x 16 pixels that are read.
    large.SetPixel(0, 19, 0xFFFFFF);
    large.SetPixel(19, 0, 0xFFFFFF);
    EXPECT_EQ(EncodeThumbnail(&large), "OOO" + Repeat("000", 255));
}

TEST(RecentListTest, LinesSplitAtTheLastStar) {
    const std::string thumbnail = Repeat("0O0", 256);
    // A path may contain stars itself, so the last one separates it from the thumbnail. A star
    // right after "File=" does not separate, since the path would be empty. Thumbnail text is cut
    // after 768 characters but may be shorter, and the prefix must match exactly, in case and
    // position.
    struct TCase {
        std::string line;
        bool entry;
        std::string path, thumbnail;
    } cases[] = {
        {"File=", false, "", ""},
        {"file=/a.fit", false, "", ""},
        {" File=/a.fit", false, "", ""},
        {"File=/a.fit", true, "/a.fit", ""},
        {"File=*abc", true, "*abc", ""},
        {"File=/a*b.fit*" + thumbnail, true, "/a*b.fit", thumbnail},
        {"File=/a.fit*" + thumbnail + "000", true, "/a.fit", thumbnail},
        {"File=/a.fit*", true, "/a.fit", ""},
        {"File=x*1", true, "x", "1"},
    };
    for (const TCase& c : cases) {
        const std::optional<TRecentLine> parsed = ParseRecentLine(c.line);
        ASSERT_EQ(parsed.has_value(), c.entry) << c.line;
        // Lines that are no entry have no fields to compare.
        if (!parsed) continue;
        EXPECT_EQ(parsed->path, c.path) << c.line;
        EXPECT_EQ(parsed->thumbnail, c.thumbnail) << c.line;
    }
}

TEST(RecentListTest, ListKeepsSixteenNewestFirstAndPathsCompareExactly) {
    TRecentList list;
    // The seventeenth entry pushes out the oldest, /img/1.fit, so the list ends with /img/2.fit.
    for (int i = 1; i <= 17; ++i) list.Add("/img/" + std::to_string(i) + ".fit", {}, nullptr);
    ASSERT_EQ(list.Entries().size(), 16u);
    EXPECT_EQ(list.Entries().front().path, "/img/17.fit");
    EXPECT_EQ(list.Entries().back().path, "/img/2.fit");
    // An entry entered again moves to the top; the bitmap given replaces its thumbnail.
    const TBitmap white = Filled(0xFFFFFF, TPixelFormat::pf32bit);
    list.Add("/img/9.fit", {}, &white);
    ASSERT_EQ(list.Entries().size(), 16u);
    EXPECT_EQ(Paths(list)[0], "/img/9.fit");
    EXPECT_EQ(Paths(list)[1], "/img/17.fit");
    EXPECT_TRUE(SamePixels(list.Entries()[0].thumbnail, Filled(0xFFFFFF)));
    // Without a bitmap the thumbnail stays.
    list.Add("/img/17.fit", {}, nullptr);
    // The call before moved 17 to the top, so the move of 9 is visible again. The text passed here
    // means a black thumbnail, yet the white one stays: for an entry already in the list only a
    // bitmap replaces the picture.
    list.Add("/img/9.fit", Repeat("000", 256), nullptr);
    EXPECT_EQ(Paths(list)[0], "/img/9.fit");
    EXPECT_TRUE(SamePixels(list.Entries()[0].thumbnail, Filled(0xFFFFFF)));
    // Linux names that differ by case are different files.
    list.Add("/img/M1.fit", {}, nullptr);
    list.Add("/img/m1.fit", {}, nullptr);
    EXPECT_EQ(Paths(list)[0], "/img/m1.fit");
    EXPECT_EQ(Paths(list)[1], "/img/M1.fit");
    EXPECT_EQ(list.Entries().size(), 16u);
}

TEST(RecentListTest, FileRoundTripKeepsOrderStarsAndThumbnails) {
    TTempHome home;
    // The channel values of both colours are multiples of 8, so the five-bit text keeps them
    // exactly and the pictures can be compared without a mask.
    TBitmap picture = Filled(0x4080C0);
    SetTopPixel(picture, 3, 2, 0xF8F8F8);
    TRecentList list;
    list.Add("/old/one.fit", {}, nullptr);
    list.Add("/new/a*b*.fits", {}, &picture);
    list.Add("/new/ü.png", {}, &picture);
    ASSERT_TRUE(list.Save(home.root));
    EXPECT_TRUE(home.messages.empty());

    TRecentList read;
    read.Load(home.root);
    EXPECT_FALSE(read.Changed());
    // Load keeps the order of the file, newest first. Entering the lines one by one as new files
    // would turn the list round.
    EXPECT_EQ(Paths(read), (std::vector<std::string>{"/new/ü.png", "/new/a*b*.fits", "/old/one.fit"}));
    EXPECT_TRUE(SamePixels(read.Entries()[1].thumbnail, picture));
    // An entry added without a bitmap comes back with a black thumbnail.
    EXPECT_TRUE(SamePixels(read.Entries()[2].thumbnail, Filled(0)));
    EXPECT_EQ(read.FileLines(), list.FileLines());
}

TEST(RecentListTest, LoadTakesTheFirstSixteenLinesAndSkipsOthers) {
    TTempHome home;
    {
        // The block closes the stream, so that the text is on disk before Load reads it.
        std::ofstream file(home.root + std::string(kRecentFileName), std::ios::binary);
        // A byte order mark, a section line and an entry without a path come first; they are
        // skipped and do not count towards the sixteen.
        file << "\xEF\xBB\xBF" << "[Files]\r\n" << "File=\r\n";
        for (int i = 1; i <= 20; ++i) file << "File=/f" << i << ".fit\r\n";
    }
    TRecentList list;
    list.Load(home.root);
    ASSERT_EQ(list.Entries().size(), 16u);
    EXPECT_EQ(list.Entries().front().path, "/f1.fit");
    EXPECT_EQ(list.Entries().back().path, "/f16.fit");
    EXPECT_FALSE(list.Changed());

    TRecentList missing;
    // A folder without a list file simply gives an empty list.
    missing.Load(home.root + "nowhere/");
    EXPECT_TRUE(missing.Entries().empty());
}

TEST(RecentListTest, SaveWritesOnlyAChangedList) {
    TTempHome home;
    const std::string fileName = home.root + std::string(kRecentFileName);
    TRecentList list;
    // Nothing has changed yet, so Save reports success without creating the file.
    EXPECT_TRUE(list.Save(home.root));
    EXPECT_FALSE(std::filesystem::exists(fileName));
    list.Add("/a.fit", {}, nullptr);
    list.Add("/line\nbreak.fit", {}, nullptr);
    EXPECT_TRUE(list.Changed());
    ASSERT_TRUE(list.Save(home.root));
    EXPECT_FALSE(list.Changed());
    // A name with a line break could not be read back: it is not written.
    EXPECT_EQ(LoadUtf8Strings(fileName), (TStringLines{"File=/a.fit*" + Repeat("000", 256)}));
}

TEST(RecentListTest, ListThatCannotBeWrittenIsReported) {
    TTempHome home;
    // A folder that bears the file's name makes the write fail.
    std::filesystem::create_directory(home.root + std::string(kRecentFileName));
    TRecentList list;
    list.Add("/a.fit", {}, nullptr);
    EXPECT_FALSE(list.Save(home.root));
    EXPECT_EQ(home.messages, (std::vector<std::string>{"Cannot write file to disk"}));
    // The list stays marked as changed, so a later Save tries to write it again.
    EXPECT_TRUE(list.Changed());
    EXPECT_TRUE(std::filesystem::is_directory(home.root + std::string(kRecentFileName)));
}

TEST(RecentListTest, DrawBitmapClipsAndConverts) {
    TBitmap target(4, 3, TPixelFormat::pf24bit);
    TBitmap source(2, 2, TPixelFormat::pf32bit);
    source.SetPixel(0, 1, 0x112233); // top-left of the source
    source.SetPixel(1, 0, 0x445566); // bottom-right
    source.SetPixel(0, 0, 0xFF0000); // bottom-left
    // Only the source's bottom-left pixel lands, in the target's top-right corner.
    DrawBitmap(target, 3, -1, source);
    int drawn = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) drawn += target.GetPixel(x, y) != 0;
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(target.GetPixel(3, 2), 0xFF0000u);
    DrawBitmap(target, 1, 1, source);
    // Drawn at row 1 from the top, the source's upper row falls on y = 1 and its lower row on y =
    // 0.
    EXPECT_EQ(target.GetPixel(1, 1), 0x112233u);
    EXPECT_EQ(target.GetPixel(2, 0), 0x445566u);
}
