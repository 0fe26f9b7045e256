/*
 * Checks the rules behind the preprocessing dialog without building a window. Entries pair a
 * caption with a path and go through the adding functions, the recent-set store and the title
 * builder. Parameter texts are run against a recorder that writes down the calls it receives, so
 * their order and arguments can be compared. The file formats are compared byte by byte, including
 * line ends, and read back through the same functions. Tests that need real files or folders get
 * them from a TTempHome.
 */
#include "dialogs/calibration/PreprocRules.h"
#include "dialogs/calibration/uPPFiles.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// Both ends are included: first 1 and last 15 give 15 captions, from 001 to 015 with the default
// format.
std::vector<std::string> Captions(const std::string& stem, int first, int last, const char* format = "%03d") {
    std::vector<std::string> captions;
    for (int i = first; i <= last; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, format, i);
        captions.push_back(stem + number + ".fit");
    }
    return captions;
}

// The caption is derived from the path by PreprocFileName, so an expected list written with this
// helper checks both halves of an entry.
TPreprocEntries Entries(const std::vector<std::string>& paths) {
    TPreprocEntries list;
    for (const std::string& path : paths) list.push_back({PreprocFileName(path), path});
    return list;
}

// Records what a parameter text does, in order.
class TRecordingTarget : public TPreprocSetTarget {
public:
    void ClearFileLists() override { Steps.push_back("clear"); }
    // The tag comes before the path, so an image reads "10 /x/a.fit" and a file put into the wrong
    // list shows up in the comparison.
    void AddFile(int tag, const std::string& path) override { Steps.push_back(std::to_string(tag) + " " + path); }
    void SetAlignMethod(int method) override { Steps.push_back("align " + std::to_string(method)); }
    void SetResultMethod(int index) override { Steps.push_back("result " + std::to_string(index)); }
    void SetExtraFilters(bool on) override { Steps.push_back(on ? "filters on" : "filters off"); }
    void SetSaveAllImages(bool on) override { Steps.push_back(on ? "save on" : "save off"); }
    void SetSaveFolder(const std::string& folder) override { Steps.push_back("folder " + folder); }
    std::vector<std::string> Steps;
};

} // namespace

// The first number in the brackets is the count of images and the second the count of other files,
// left out when zero. With neither there is no title, so the fallback name appears when other
// files stand alone.
TEST(PreprocSetTitle, NamesTheRangeOfImagesAndCountsTheRest) {
    // m42_001 and m42_015 first differ at their second digit. The character before it is a digit
    // too, so the second part starts one earlier and reads 015.
    EXPECT_EQ(BuildSetTitle(Captions("m42_", 1, 15), 6, "NoName"), "m42_001-015[15+6]");
    EXPECT_EQ(BuildSetTitle(Captions("m42_", 1, 15), 0, "NoName"), "m42_001-015[15]");
    EXPECT_EQ(BuildSetTitle({}, 0, "NoName"), "");
    EXPECT_EQ(BuildSetTitle({}, 3, "NoName"), "NoName[0+3]");
}

// The limits are tested from both sides. A name of 19 letters stays whole and one of 20 is cut.
// "orion_long_001-xyz" has exactly 18 characters and stays, while "orion_nebula_001-xyz" has 20
// and is cut to 16 plus the dots.
TEST(PreprocSetTitle, CutsLongAndDifferingNames) {
    // In "m42a" and "m42b" the difference follows the digit 2, so the second part is "2b". In
    // "abcx" and "abcy" it follows a letter and the part is just "y".
    struct TCase {
        std::vector<std::string> captions;
        std::string title;
    } cases[] = {
        // One name of 20 characters or more keeps 17 and "..".
        {{"abcdefghijklmnopqrst.fit"}, "abcdefghijklmnopq..[1]"},
        {{"abcdefghijklmnopqrs.fit"}, "abcdefghijklmnopqrs[1]"},
        // The cut starts one earlier after a digit, not after a letter.
        {{"abcx.fit", "abcy.fit"}, "abcx-y[2]"},
        {{"m42a.fit", "m42b.fit"}, "m42a-2b[2]"},
        {{"ab12.fit", "ab19.fit"}, "ab12-19[2]"},
        // Different lengths keep the last name whole.
        {{"m42.fit", "m42_2.fit"}, "m42-m42_2[2]"},
        // Over 18 characters: 16 and "..".
        {{"orion_nebula_001.fit", "orion_nebula_xyz.fit"}, "orion_nebula_001..[2]"},
        {{"orion_long_001.fit", "orion_long_xyz.fit"}, "orion_long_001-xyz[2]"},
        // Only the part before the first "." counts.
        {{"a.b.fit", "c.d.fit"}, "a-c[2]"},
    };
    // The first caption labels a failure, so a case must have at least one caption.
    for (const TCase& c : cases) EXPECT_EQ(BuildSetTitle(c.captions, 0, "NoName"), c.title) << c.captions.front();
}

// A list below the limit takes a whole addition however long it is; a list that has reached it
// takes nothing.
TEST(PreprocFileLists, LimitIsTestedOncePerAddition) {
    std::vector<std::string> darks;
    for (int i = 0; i < 150; ++i) darks.push_back("/d/dark" + std::to_string(i) + ".fit");
    TPreprocEntries list;
    EXPECT_EQ(AddNamedFiles(list, kDarkListTag, darks, ""), 150);
    EXPECT_EQ(AddNamedFiles(list, kDarkListTag, {"/d/more.fit"}, ""), 0);
    EXPECT_EQ(list.size(), 150u);
    // The same 150 entries under the image tag still accept another file, so the limit of the
    // darks does not hold for images.
    TPreprocEntries images = list;
    EXPECT_EQ(AddNamedFiles(images, kImageListTag, {"/d/more.fit"}, ""), 1);
}

// The extension is recognised in capitals too. The movie replaces what came before it but does not
// block a file added later, and IsAviInput goes by the list as it stands.
TEST(PreprocFileLists, AviReplacesAndDefectMapKeepsOne) {
    TPreprocEntries images = Entries({"/a/1.fit", "/a/2.fit"});
    AddNamedFiles(images, kImageListTag, {"/a/movie.AVI"}, "");
    EXPECT_EQ(images, Entries({"/a/movie.AVI"}));
    EXPECT_TRUE(IsAviInput(images));
    AddNamedFiles(images, kImageListTag, {"/a/3.fit"}, "");
    EXPECT_EQ(images, Entries({"/a/movie.AVI", "/a/3.fit"}));

    TPreprocEntries defects;
    AddNamedFiles(defects, kDefectListTag, {"/a/map1.fit"}, "");
    AddNamedFiles(defects, kDefectListTag, {"/a/map2.fit"}, "");
    EXPECT_EQ(defects, Entries({"/a/map2.fit"}));
}

// The filter is applied when the files of one addition have different extensions. Its patterns are
// the part in parentheses, separated by semicolons.
TEST(PreprocFileLists, MixedExtensionsGoThroughTheFilter) {
    TPreprocEntries list;
    const std::string filter = "fits files (*.fit;*.fts)";
    // b.txt and the name without an extension fall out. c.FTS stays, so case does not matter.
    EXPECT_EQ(AddNamedFiles(list, kFlatListTag, {"/f/a.fit", "/f/b.txt", "/f/c.FTS", "/f/noext"}, filter), 2);
    EXPECT_EQ(list, Entries({"/f/a.fit", "/f/c.FTS"}));
    // One shared extension needs no filter, and a drop adds a file twice.
    EXPECT_EQ(AddNamedFiles(list, kFlatListTag, {"/f/x.txt", "/f/a.fit"}, filter), 1);
    EXPECT_EQ(AddNamedFiles(list, kFlatListTag, {"/f/a.fit"}, filter), 1);
    // Two from the first addition and one from each of the next two make four, with a.fit listed
    // three times.
    EXPECT_EQ(list.size(), 4u);
}

// Names from the browser are joined to the folder, unless they are bracketed titles of open
// windows.
TEST(PreprocFileLists, BrowserSkipsListedFilesAndTakesOpenWindowsOnlyAsImages) {
    TPreprocEntries images;
    bool windows = false;
    EXPECT_EQ(AddBrowserFiles(images, kImageListTag, {"a.fit", "b.fit"}, "/data", windows), 2);
    // a.fit is already listed and skipped. c.fit and the window are added, and the window sets the
    // flag.
    EXPECT_EQ(AddBrowserFiles(images, kImageListTag, {"a.fit", "c.fit", "[ #3 M42.fit ]"}, "/data", windows), 2);
    EXPECT_TRUE(windows);
    ASSERT_EQ(images.size(), 4u);
    // The folder is given without a trailing slash here and with one in the dark case below; the
    // join supplies it where it is needed.
    EXPECT_EQ(images[0], (TPreprocEntry{"a.fit", "/data/a.fit"}));
    // The caption keeps the brackets, while the path is the bare title.
    EXPECT_EQ(images[3], (TPreprocEntry{"[ #3 M42.fit ]", "#3 M42.fit"}));
    // An open window does not count as a movie, even when its title ends in .avi.
    EXPECT_FALSE(IsAviInput(Entries({"#2 film.avi"})));

    TPreprocEntries darks;
    bool darkWindows = false;
    // The window is refused as a dark and leaves the flag false, so the flag tells of windows
    // added and not of windows offered.
    EXPECT_EQ(AddBrowserFiles(darks, kDarkListTag, {"[ #3 M42.fit ]", "d.fit"}, "/data/", darkWindows), 1);
    EXPECT_FALSE(darkWindows);
}

// Captions are compared, not paths: x.fit from three different folders is one name. At index 3 two
// earlier entries match, which gives 2. An index past the end gives 0.
TEST(PreprocFileLists, OccurrenceCountsEarlierEqualCaptions) {
    const TPreprocEntries images = Entries({"/a/x.fit", "/b/x.fit", "/a/y.fit", "/c/x.fit"});
    EXPECT_EQ(ImageOccurrence(images, 0), 0);
    EXPECT_EQ(ImageOccurrence(images, 1), 1);
    EXPECT_EQ(ImageOccurrence(images, 2), 0);
    EXPECT_EQ(ImageOccurrence(images, 3), 2);
    EXPECT_EQ(ImageOccurrence(images, 4), 0);
}

// The distance is divided by the scale of its axis; x takes it with the minus sign of the first
// case and y with the plus sign of the second. The tolerance is there because sines and cosines of
// right angles do not come out as exact zeros.
TEST(PreprocMotion, ShiftFollowsTheAngles) {
    double dx = 0, dy = 0;
    // Motion towards angle 90 on an unrotated image: theta 360, all along x.
    MotionShift(10, 90, 0, 2, 2, dx, dy);
    // 10 divided by the x scale of 2, with the sign turned.
    EXPECT_NEAR(dx, -5, 1e-12);
    EXPECT_NEAR(dy, 0, 1e-12);
    // Angle 0: theta 90, along y with its own scale.
    MotionShift(10, 0, 0, 2, 4, dx, dy);
    EXPECT_NEAR(dx, 0, 1e-12);
    // 10 divided by the y scale of 4. With the x scale of 2 it would be 5, so a mix-up of the two
    // would show.
    EXPECT_NEAR(dy, 2.5, 1e-12);
    // Theta brought back into 0..360 (here -90 + 360 = 270).
    MotionShift(6, 540, 0, 1, 1, dx, dy);
    EXPECT_NEAR(dx, 0, 1e-12);
    EXPECT_NEAR(dy, -6, 1e-12);
}

// The choices pile up in c and the state is worked out afresh from them at each call, so e has to
// be assigned again after a change.
TEST(PreprocEnablingRules, FollowTheChoices) {
    TPreprocChoices c;
    TPreprocEnabling e = PreprocEnabling(c);
    EXPECT_FALSE(e.AlignOptions);
    EXPECT_FALSE(e.Normalize);
    EXPECT_FALSE(e.BiasList);
    c.Align = TPreprocAlign::Manual;
    c.MinorPlanet = true;
    c.Resize = true;
    c.Drizzle = true;
    c.Result = kResultSigmaAdd;
    c.DarkScaleFlats = true;
    e = PreprocEnabling(c);
    EXPECT_TRUE(e.AlignOptions);
    EXPECT_TRUE(e.MotionEdits);
    // Manual alignment turns on the alignment options but not the search button.
    EXPECT_FALSE(e.Find);
    EXPECT_TRUE(e.Drizzle);
    // Resizing is on, yet its edits are closed because drizzle is on as well.
    EXPECT_FALSE(e.ResizeEdits);
    EXPECT_TRUE(e.Normalize);
    EXPECT_TRUE(e.SigmaEdit);
    EXPECT_TRUE(e.BiasList);
    c.Adu = true;
    c.Align = TPreprocAlign::None;
    e = PreprocEnabling(c);
    EXPECT_FALSE(e.BiasList);
    EXPECT_TRUE(e.AduEdit);
    // MinorPlanet is still set, but without an alignment the motion edits are of no use and close.
    EXPECT_FALSE(e.MotionEdits);
    // Drizzle turns the median into the average, but no result at all stays no result.
    EXPECT_EQ(ResultForDrizzle(kResultMedian), kResultAverage);
    EXPECT_EQ(ResultForDrizzle(kResultNone), kResultNone);
}

TEST(PreprocTempFolder, ExistingEditElseTheUsersCacheFolder) {
    TTempHome t;
    // The last slash is cut from an existing folder, and the answer has it again, so callers can
    // append a name directly.
    EXPECT_EQ(ChooseTempFolder(t.home.substr(0, t.home.size() - 1)), t.home);
    const std::string cache = t.home + ".cache/Velmorix/";
    // A missing folder is not created. The user's cache is taken instead.
    EXPECT_EQ(ChooseTempFolder(t.root + "missing"), cache);
    // This also shows that the folder was made, because a missing path would not report these
    // permissions. Access is for the owner alone, as temporary images go there.
    EXPECT_EQ(std::filesystem::status(cache).permissions(), std::filesystem::perms::owner_all);
    ::setenv("XDG_CACHE_HOME", (t.root + "cache").c_str(), 1);
    // XDG_CACHE_HOME takes precedence over .cache in the home folder.
    EXPECT_EQ(DefaultTempFolder(), t.root + "cache/Velmorix/");
    // A cache folder that cannot be made leaves the shared temporary folder.
    ::setenv("XDG_CACHE_HOME", "/proc/velmorix-none", 1);
    EXPECT_EQ(DefaultTempFolder().back(), '/');
    // Where the shared folder lies depends on the machine, so the test asks only for a closing
    // slash and for the failed name to be absent.
    EXPECT_EQ(DefaultTempFolder().find("velmorix-none"), std::string::npos);
}

// A block starts with a header made of a star, the two-digit list tag and the title, as in
// "*10new", followed by one path per line.
TEST(PreprocRecentSets, InvalidFileIsIgnoredAndRewritten) {
    TTempHome t;
    const std::string path = t.root + "QZPreRecent.ini";
    // Either first line makes the whole file invalid, so the well-formed block after it is dropped
    // too and does not reappear when the file is saved.
    for (const std::string first : {"[sets]", ""}) {
        TTempHome::WriteLines(path, {first, "*10old", "/a/old.fit"});
        TPPFiles files;
        files.LoadFromFile(path);
        EXPECT_TRUE(files.ListTitles().empty());
        files.StoreSet("new", kImageListTag, Entries({"/a/new.fit"}));
        files.SaveToFile(path);
        EXPECT_EQ(TTempHome::ReadBytes(path), "*10new\r\n/a/new.fit\r\n");
    }
}

// A block is identified by title and tag together. Storing the same pair again removes the old
// block and appends the new one at the end; blocks of other tags stay where they are.
TEST(PreprocRecentSets, SameTitleTwiceKeepsTheNewerBlock) {
    TTempHome t;
    const std::string path = t.root + "QZPreRecent.ini";
    TPPFiles files;
    files.StoreSet("m42[2]", kImageListTag, Entries({"/a/1.fit", "/a/2.fit"}));
    files.StoreSet("m42[2]", kDarkListTag, Entries({"/a/d.fit"}));
    files.StoreSet("m51[1]", kImageListTag, Entries({"/b/1.fit"}));
    files.StoreSet("m42[2]", kImageListTag, Entries({"/a/3.fit", "/a/4.fit"}));
    // A title is placed by its first block still listed.
    EXPECT_EQ(files.ListTitles(), (std::vector<std::string>{"m51[1]", "m42[2]"}));
    files.SaveToFile(path);
    EXPECT_EQ(TTempHome::ReadBytes(path),
              "*11m42[2]\r\n/a/d.fit\r\n*10m51[1]\r\n/b/1.fit\r\n*10m42[2]\r\n/a/3.fit\r\n/a/4.fit\r\n");
    TPPFiles again;
    again.LoadFromFile(path);
    TPreprocEntries images;
    again.RestoreSet("m42[2]", kImageListTag, images);
    EXPECT_EQ(images, Entries({"/a/3.fit", "/a/4.fit"}));
    TPreprocEntries none;
    // A tag without a block for this title adds nothing.
    again.RestoreSet("m42[2]", kFlatListTag, none);
    EXPECT_TRUE(none.empty());
}

// Each run loads, stores and saves with a new object, as separate sessions would, so the limit has
// to hold through the file.
TEST(PreprocRecentSets, SixteenRunsKeepTheNewestFifteen) {
    TTempHome t;
    const std::string path = t.root + "QZPreRecent.ini";
    for (int run = 1; run <= 16; ++run) {
        TPPFiles files;
        files.LoadFromFile(path);
        const std::string title = "run" + std::to_string(run);
        for (int tag = kImageListTag; tag <= kDefectListTag; ++tag)
            files.StoreSet(title, tag, Entries({"/r/" + title + "_" + std::to_string(tag) + ".fit"}));
        // The setup travels as an ordinary block: the text sits in the path and the caption is
        // empty.
        files.StoreSet(title, kSetupListTag, {{{}, "EdSaveDir=/r/" + title}});
        files.SaveToFile(path);
    }
    TPPFiles files;
    files.LoadFromFile(path);
    const std::vector<std::string> titles = files.ListTitles();
    ASSERT_EQ(titles.size(), 15u);
    EXPECT_EQ(titles.front(), "run16");
    EXPECT_EQ(titles.back(), "run2");
    // A run has six file lists and the setup, each with a header and one line, so 14 lines.
    // Fifteen runs give 210, which shows that no block of run1 is left behind.
    EXPECT_EQ(files.Lines().size(), 210u);
    TPreprocEntries setup;
    files.RestoreSet("run2", kSetupListTag, setup);
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0].Path, "EdSaveDir=/r/run2");
}

// The file keeps the path and not the caption, so the caption is rebuilt on restore: a leading #
// brings the brackets back, and other paths give their file name.
TEST(PreprocRecentSets, OpenWindowLinesComeBackAsWindowEntries) {
    TPPFiles files;
    files.StoreSet("t", kImageListTag, {{"[ #3 M42.fit ]", "#3 M42.fit"}, {"b.fit", "/x/b.fit"}});
    TPreprocEntries images;
    files.RestoreSet("t", kImageListTag, images);
    EXPECT_EQ(images, (TPreprocEntries{{"[ #3 M42.fit ]", "#3 M42.fit"}, {"b.fit", "/x/b.fit"}}));
}

TEST(PreprocRecentSets, ReadsLatin1AndByteOrderMarks) {
    TTempHome t;
    const std::string path = t.root + "QZPreRecent.ini";
    // A lone E9 byte is not valid UTF-8, so the text is taken as Latin-1 and comes out as the two
    // bytes C3 A9.
    TTempHome::WriteBytes(path, "*10caf\xE9\r\n/a/\xE9.fit\r\n");
    TPPFiles files;
    files.LoadFromFile(path);
    EXPECT_EQ(files.ListTitles(), std::vector<std::string>{"caf\xC3\xA9"});
    // FF FE marks little-endian UTF-16. The length of 10 is given because the zero bytes would end
    // the string early, and the literal is split so that a zero followed by a digit is not read as
    // one octal escape.
    TTempHome::WriteBytes(path, std::string("\xFF\xFE*\0" "1\0" "0\0" "x\0", 10));
    files.LoadFromFile(path);
    // The same object is loaded twice, and the second load leaves nothing of the first.
    EXPECT_EQ(files.ListTitles(), std::vector<std::string>{"x"});
}

// An operation takes four lines: name, value, place and code. With one field per line the comma in
// a name needs no quoting.
TEST(PreprocOperations, FileRoundTrips) {
    TTempHome t;
    const std::string path = t.root + "QZPreOpera.ini";
    const std::vector<TPreprocOperation> operations = {{"Add offset", "12.5", "After", 0},
                                                       {"Hot pixels, singles", "3", "Before", 10}};
    SaveOperationsFile(path, operations);
    EXPECT_EQ(TTempHome::ReadBytes(path),
              "Add offset\r\n12.5\r\nAfter\r\n0\r\nHot pixels, singles\r\n3\r\nBefore\r\n10\r\n---END---\r\n");
    EXPECT_EQ(LoadOperationsFile(path), operations);
    EXPECT_TRUE(LoadOperationsFile(t.root + "missing.ini").empty());
    // There is no end line here, and the first operation is still read. A code that is not a
    // number and the code 55 are not accepted.
    TTempHome::WriteLines(path, {"Multiply", "2", "After", "2", "Bad", "1", "After", "x", "Rotation", "1", "After", "55"});
    EXPECT_EQ(LoadOperationsFile(path), (std::vector<TPreprocOperation>{{"Multiply", "2", "After", 2}}));
}

// The heading comes with the first operation, so an empty list adds no line at all, not even the
// heading.
TEST(PreprocOperations, DescribedOnlyWhenListed) {
    std::vector<std::string> lines;
    DescribeOperations("Filters", {}, lines);
    EXPECT_TRUE(lines.empty());
    DescribeOperations("Filters", {{"Multiply", "2", "After", 2}}, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"Filters:", " Multiply: 2 After"}));
}

// The text mixes the three kinds of line end, blank lines, both comment signs and keys in
// different case, and all of it must pass.
TEST(PreprocParameterText, AppliesKeysInOrder) {
    TTempHome t;
    const std::string a = t.root + "a.fit";
    TTempHome::WriteBytes(a, "x");
    TRecordingTarget target;
    const std::string text = "#PREPROCESSING\r\n; comment\r\n\r\nImage=" + a + "\nDARK=" + a + "\rflat=" + a +
                             "\r\nf.dark=" + a + "\nalignmethod=4\ncombinemethod=3\nextrafilters=1\nsaveallimages=0\n"
                             "extrafilters=2\nsavedirectory= /out/\n# end";
    EXPECT_EQ(LoadPreprocessingSet(text, target), 1);
    // combinemethod counts from 1 and the target from 0, so 3 becomes result 2. extrafilters=2 is
    // neither on nor off and causes no call. The folder has two blanks, one from the recorder and
    // one kept from the text.
    EXPECT_EQ(target.Steps, (std::vector<std::string>{"clear", "10 " + a, "11 " + a, "12 " + a, "13 " + a, "align 4",
                                                      "result 2", "filters on", "save off", "folder  /out/"}));
}

// Out-of-range numbers are brought to the nearest end and text that is not a number counts as 0,
// so none of these lines makes the load fail.
TEST(PreprocParameterText, ClampsNumbers) {
    // combinemethod=9 would be index 8 and is held at 5, while 0 would be -1 and is held at 0. The
    // alignment is passed without that shift, within 0 to 6.
    struct TCase {
        std::string line;
        std::string step;
    } cases[] = {{"combinemethod=9", "result 5"}, {"combinemethod=x", "result 0"}, {"combinemethod=0", "result 0"},
                 {"alignmethod=-3", "align 0"},   {"alignmethod=7", "align 6"},   {"alignmethod=", "align 0"}};
    for (const TCase& c : cases) {
        TRecordingTarget target;
        EXPECT_EQ(LoadPreprocessingSet("#PREPROCESSING\n" + c.line, target), 1) << c.line;
        EXPECT_EQ(target.Steps, (std::vector<std::string>{"clear", c.step})) << c.line;
    }
}

// Nothing is undone on failure: the lists stay cleared and the lines before the bad one keep their
// effect, while those after it are not reached.
TEST(PreprocParameterText, FailsAtTheFirstBadLine) {
    TTempHome t;
    const std::string a = t.root + "a.fit";
    TTempHome::WriteBytes(a, "x");
    // A blank before the equals sign, an unknown key, an empty key, a missing file and a folder in
    // place of a file are bad lines. A first line in lower case or with a trailing blank also
    // fails, but after the lists have been cleared.
    struct TCase {
        std::string text;
        std::vector<std::string> steps;
    } cases[] = {
        {"#PREPROCESSING\nimage = " + a, {"clear"}},
        {"#PREPROCESSING \nimage=" + a, {"clear"}},
        {"#preprocessing\nimage=" + a, {"clear"}},
        {"#PREPROCESSING\nimage=" + a + "\nbias=" + a + "\ndark=" + a, {"clear", "10 " + a}},
        {"#PREPROCESSING\ndark=" + a + "\nimage=" + t.root + "missing.fit\nflat=" + a, {"clear", "11 " + a}},
        {"#PREPROCESSING\nimage=" + t.root, {"clear"}},
        {"#PREPROCESSING\nno equals sign", {"clear"}},
        {"#PREPROCESSING\n=value", {"clear"}},
    };
    for (const TCase& c : cases) {
        TRecordingTarget target;
        EXPECT_EQ(LoadPreprocessingSet(c.text, target), 0) << c.text;
        EXPECT_EQ(target.Steps, c.steps) << c.text;
    }
}

// Unlike the failures above, these texts are turned away before the lists are cleared, so the
// target gets no call.
TEST(PreprocParameterText, RefusedTextsChangeNothing) {
    TRecordingTarget target;
    EXPECT_EQ(LoadPreprocessingSet("", target), 0);
    EXPECT_EQ(LoadPreprocessingSet("PREPROCESSING\n", target), 0);
    std::string longText = "#PREPROCESSING\n;";
    // Pads a comment line until the text has exactly the permitted length, which is still
    // accepted.
    longText += std::string(kPreprocessingTextLimit - longText.size(), 'x');
    EXPECT_EQ(LoadPreprocessingSet(longText, target), 1);
    // The accepted text has recorded its clear; without this reset the last check would see that
    // step.
    target.Steps.clear();
    EXPECT_EQ(LoadPreprocessingSet(longText + "x", target), 0);
    EXPECT_TRUE(target.Steps.empty());
}
