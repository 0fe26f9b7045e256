// New images, saving through the save dialogs, failed saves, closing all, the clipboard reset,
// and the menus of the main window by the active image's state.
#include "app/mainwindow/fMain.h"
#include "core/LibNumeric.h"
#include "app/smalldialogs/fDataMod.h"
#include "app/commands/uDocumentLink.h"
#include "app/commands/uDocumentServices.h"
#include "app/commands/uFileCommands.h"
#include "app/commands/uOpenCommands.h"
#include "app/commands/uOpenImage.h"
#include "app/uQtHooks.h"
#include "app/commands/uQZMaster.h"
#include "app/mainwindow/uMenuTable.h"
#include "app/mainwindow/uRecentFiles.h"
#include "core/ImaFitsKeys.h"
#include "dialogs/macros/AppMacroRules.h"
#include "core/ImaReaders.h"
#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/WindowedDocuments.h"
#include "tests/views/DocumentFakes.h"
#include "views/Annotation.h"
#include "views/FCDialogs.h"
#include "views/ImaPanelRules.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMdiArea>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Every test starts from a newly built fixture. The main window, the temporary home, the recorded
// messages and the fake windows come from the base, and the tests drive the program through its
// menu items or the command functions and then read documents, files and messages.
struct FileCommandsTest : TWindowedMainFixture, ::testing::Test {
    // Paths are made by plain joining of strings, so this must end in a slash, and so must
    // home.root before it.
    std::string folder = home.root + "images/";

    FileCommandsTest() { std::filesystem::create_directories(folder); }
    // The runner is set through a free function and outlives the test body. Some tests give it a
    // lambda that refers to their local variables, so it is cleared here, before another test can
    // open a dialog.
    ~FileCommandsTest() override { SetSaveDialogRunner({}); }

    // The dialog answers with that name and filter.
    void AnswerDialog(const std::string& name, int filter) {
        // Name and filter are captured by value because the runner is called after this method has
        // returned. Filter numbers start at 1 here, unlike the indexes of nameFilters(), and true
        // stands for an accepted dialog.
        SetSaveDialogRunner([name, filter](TSaveKind, std::string& fileName, int& filterIndex) {
            fileName = name;
            filterIndex = filter;
            return true;
        });
    }
};

// Gives at most n bytes. A shorter file gives what it has, so nine bytes asked of a file holding
// "old" give "old", and a file that cannot be opened gives an empty string, which makes the
// comparison fail without an exception.
std::string FirstBytes(const std::string& path, size_t n) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(n, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(n));
    return bytes.substr(0, static_cast<size_t>(file.gcount()));
}

} // namespace

TEST_F(FileCommandsTest, NewImagesHaveTheirSizeAndAreBlankNamedAndModified) {
    ASSERT_TRUE(windowActive);
    // The smallest size, a wide mono image and a colour image go through the same checks.
    struct Case {
        int width, height;
        bool colour;
    } cases[] = {{1, 1, false}, {320, 200, false}, {64, 48, true}};
    for (const Case& c : cases) {
        TVelmoDocument* document = NewImage(c.width, c.height, 2, c.colour);
        ASSERT_NE(document, nullptr);
        const TQImage& image = document->Image();
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.IsColor(), c.colour);
        // BITPIX 32 stands for 32-bit integers in FITS; floating point data would have a negative
        // value here.
        EXPECT_EQ(GetFitsReal(image.Header(), "BITPIX"), 32);
        EXPECT_EQ(GetFitsReal(image.Header(), "NAXIS1"), c.width);
        EXPECT_EQ(image.DisplayLow, 0);
        EXPECT_EQ(image.DisplayHigh, 65535);
        EXPECT_EQ(image.Maximum, 0);
        // The level given as third argument of NewImage comes back as the document's zoom.
        EXPECT_EQ(document->GetZoom(), 2);
        // A blank image counts as modified from the start, though nobody has drawn on it, and as
        // never saved.
        EXPECT_TRUE(document->IsModified());
        EXPECT_TRUE(document->IsNeverSaved());
    }
    // A side that is zero, negative or too large is refused with a null pointer. One bad side is
    // enough, as the height of 5 beside 20001 shows.
    for (const auto& [w, h] : {std::pair{0, 10}, {10, -1}, {20001, 5}}) EXPECT_EQ(NewImage(w, h, 0, false), nullptr);
    fixture.factory.FailNextSizing = false;
}

TEST_F(FileCommandsTest, SavedDataReadsBackAndTheDocumentTakesTheName) {
    TVelmoDocument& document = NewRamp(30, 20);
    // The name is typed without an extension; filter 1 of the data dialog adds ".fit".
    AnswerDialog(folder + "ramp", 1);
    EXPECT_TRUE(SaveWithDialog(TSaveKind::Data, nullptr));
    const std::string path = folder + "ramp.fit";
    // A data save renames the document to the path really written, not to the text typed, and ends
    // both the modified and the never saved state.
    EXPECT_EQ(document.FileName(), path);
    EXPECT_FALSE(document.IsModified());
    EXPECT_FALSE(document.IsNeverSaved());
    // The file is read from disk into a separate image, so the pixels compared below cannot come
    // from the document in memory.
    std::unique_ptr<TQImage> back = LoadImageFileOrWarn(path, false);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetWidth(), 30);
    // The steps of 7 and 9 take samples at y = 0, 7, 14 and x = 0, 9, 18, 27. The largest is 27 *
    // 100 + 14 = 2714, so a save that cut the data to 8 bits would show.
    for (int y = 0; y < 20; y += 7)
        for (int x = 0; x < 30; x += 9) EXPECT_EQ(back->Plane(1)->GetPixel(x, y), x * 100 + y);
    EXPECT_TRUE(home.messages.empty());
    // A successful save also enters the file in the recent list, which starts empty for this test.
    ASSERT_EQ(RecentFiles()->List().Entries().size(), 1u);
    EXPECT_EQ(RecentFiles()->List().Entries()[0].path, path);
}

TEST_F(FileCommandsTest, AllFilesKeepsAWritableExtensionWithItsFormat) {
    TVelmoDocument& document = NewRamp(16, 12);
    struct Case {
        TSaveKind kind;
        const char* name;
        const char* written; // the file the save makes
        // Held as a std::string because one entry consists of zero bytes. Taken from a C string it
        // would be empty, and the comparison of its length would then pass for whatever file was
        // written.
        std::string magic;
    };
    // An extension the dialog's kind can write is kept, with its upper or lower case. Otherwise
    // the default one is added behind the whole name, not put in place of the old: "m.gif" becomes
    // "m.gif.fit" for data, and "v.fit" becomes "v.fit.jpg" for the view.
    const Case cases[] = {
        {TSaveKind::Data, "a.fit", "a.fit", "SIMPLE  ="},      {TSaveKind::Data, "a.fts", "a.fts", "SIMPLE  ="},
        {TSaveKind::Data, "b.FITS", "b.FITS", "SIMPLE  ="},    {TSaveKind::Data, "c.png", "c.png", "\x89PNG"},
        {TSaveKind::Data, "d.tif", "d.tif", "II*"},            {TSaveKind::Data, "d.tiff", "d.tiff", "II*"},
        {TSaveKind::Data, "e.txt", "e.txt", "16\n12\nMONO"},  {TSaveKind::Data, "f.raw", "f.raw", std::string(4, '\0')},
        {TSaveKind::Data, "g.bmp", "g.bmp", "BM"},             {TSaveKind::Data, "h.jpg", "h.jpg", "\xFF\xD8\xFF"},
        {TSaveKind::Data, "h.jpeg", "h.jpeg", "\xFF\xD8\xFF"}, {TSaveKind::Data, "plain", "plain.fit", "SIMPLE  ="},
        {TSaveKind::Data, "m.gif", "m.gif.fit", "SIMPLE  ="},
        {TSaveKind::View, "v.jpg", "v.jpg", "\xFF\xD8\xFF"},  {TSaveKind::View, "v.png", "v.png", "\x89PNG"},
        {TSaveKind::View, "v.tiff", "v.tiff", "II*"},          {TSaveKind::View, "v.bmp", "v.bmp", "BM"},
        {TSaveKind::View, "v.fit", "v.fit.jpg", "\xFF\xD8\xFF"},
    };
    for (const Case& c : cases) {
        // "All files" is the last filter, and as filter numbers start at 1 its number equals the
        // filter count of that kind of dialog.
        AnswerDialog(folder + c.name, SaveDialogFilterCount(c.kind));
        EXPECT_TRUE(SaveWithDialog(c.kind, &document)) << c.name;
        // The content is checked as well as the name: a file with the right extension but another
        // format inside fails here.
        EXPECT_EQ(FirstBytes(folder + c.written, c.magic.size()), c.magic) << c.name;
    }
    EXPECT_TRUE(home.messages.empty());
}

TEST_F(FileCommandsTest, AFailedSaveChangesNothingAndSaysSo) {
    TVelmoDocument& document = NewRamp(10, 10);
    const std::string name = document.FileName();
    // A folder that already has the name of the file to write makes the second save fail.
    std::filesystem::create_directories(folder + "taken.fit");
    // Three ways to fail: a folder that does not exist, a name taken by a folder, and a write
    // error forced below. They only set the dialog's answer; the save itself is run in the loop.
    std::vector<std::function<void()>> failures = {
        [&] { AnswerDialog(folder + "missing/x.fit", 1); },
        [&] { AnswerDialog(folder + "taken.fit", 1); },
        [&] { AnswerDialog(folder + "injected.fit", 1); },
    };
    for (size_t i = 0; i < failures.size(); ++i) {
        home.messages.clear();
        failures[i]();
        // The optional lets the forced write failure exist for the third case only and still last
        // over the save and the checks of that round. Declared inside the if, it would end before
        // the save starts.
        std::optional<TScopedWriteFailure> diskFull;
        if (i == 2) diskFull.emplace();
        EXPECT_FALSE(SaveWithDialog(TSaveKind::Data, &document)) << i;
        // Comparing the whole list proves that there is exactly one message, so a failure reported
        // twice would also be caught.
        EXPECT_EQ(home.messages, std::vector<std::string>{"Cannot write file to disk"}) << i;
        EXPECT_TRUE(document.IsModified()) << i;
        EXPECT_TRUE(document.IsNeverSaved()) << i;
        // The document must keep its old name, or a later save would go to a file that was never
        // written.
        EXPECT_EQ(document.FileName(), name) << i;
        EXPECT_TRUE(RecentFiles()->List().Entries().empty()) << i;
    }
    // The failed write may leave no partial file under the final name.
    EXPECT_FALSE(std::filesystem::exists(folder + "injected.fit"));
    // The view: a writer that fails keeps an 8-bit picture modified too.
    document.Image().StatusFlags |= sfRasterPicture;
    {
        // The forced failure ends with this block, so the saves after it work normally.
        TScopedWriteFailure diskFull;
        EXPECT_FALSE(SaveImageFile(folder + "v.bmp", false, &document, true, false));
    }
    EXPECT_TRUE(document.IsModified());
    EXPECT_FALSE(std::filesystem::exists(folder + "v.bmp"));
    // A cancelled dialog writes nothing and answers false, silently.
    home.messages.clear();
    // False from the runner stands for Cancel.
    SetSaveDialogRunner([](TSaveKind, std::string&, int&) { return false; });
    EXPECT_FALSE(SaveWithDialog(TSaveKind::View, &document));
    EXPECT_TRUE(home.messages.empty());
}

TEST_F(FileCommandsTest, SavingTheViewClearsModifiedOnlyForAnEightBitPicture) {
    TVelmoDocument& deep = NewRamp(10, 10); // values up to 909
    // The flag marks the document as a picture, but its values go beyond 255. An 8-bit view cannot
    // hold them, so saving the view must not count as saving the document.
    deep.Image().StatusFlags |= sfRasterPicture;
    const std::string dataName = deep.FileName();
    EXPECT_TRUE(SaveViewFile(folder + "deep.bmp", deep, false));
    EXPECT_TRUE(deep.IsModified());
    // The view is a picture of the data, not the data: the document keeps its name.
    EXPECT_EQ(deep.FileName(), dataName);
    EXPECT_TRUE(deep.IsNeverSaved());
    AnswerDialog(folder + "deep.bmp", 6);
    ASSERT_TRUE(SaveWithDialog(TSaveKind::View, &deep));
    std::string proposed;
    // This runner notes the name the dialog would propose and then cancels, which shows the
    // proposal without writing a file.
    SetSaveDialogRunner([&](TSaveKind, std::string& fileName, int&) {
        proposed = fileName;
        return false;
    });
    // The result is false by design, as the runner cancels; the cast drops it on purpose.
    static_cast<void>(SaveWithDialog(TSaveKind::Data, &deep));
    // The extension follows the data dialog's last filter, which earlier saves of the run chose.
    EXPECT_EQ(std::filesystem::path(proposed).stem(), std::filesystem::path(dataName).stem());

    // The largest value is 1 * 100 + 1 = 101, which fits in 8 bits. Together with the picture flag
    // this makes the saved view as good as the data, and the document counts as saved.
    TVelmoDocument& picture = NewRamp(2, 2); // values 0..101
    picture.Image().StatusFlags |= sfRasterPicture;
    EXPECT_TRUE(SaveViewFile(folder + "picture.bmp", picture, false));
    EXPECT_FALSE(picture.IsModified());

    // The same small values without the picture flag: here a saved view leaves the document
    // modified.
    TVelmoDocument& fits = NewRamp(2, 2);
    // The last extension decides, so the ".jpeg" in the middle of the name has no effect, and
    // ".bmp" wins over the second argument, which asks for data.
    EXPECT_TRUE(SaveImageFile(folder + "fits.jpeg.bmp", true, &fits, false, false)); // ".bmp" saves the view
    EXPECT_EQ(FirstBytes(folder + "fits.jpeg.bmp", 2), "BM");
    EXPECT_TRUE(fits.IsModified());
}

TEST_F(FileCommandsTest, ASaveOverAnExistingFileOfTheWrittenNameAsksFirst) {
    TVelmoDocument& document = NewRamp(6, 4);
    struct Case {
        const char* typed;
        int filter;
        const char* written;
        bool exists;
        int answer;
        // "asked" means the program's own question, not the one the file dialog puts by itself.
        bool asked, saved;
    };
    // The program asks when the written name exists and differs from the typed one, since the
    // dialog could not have warned about it: "a.gif" with filter 1 writes "a.fit". In the "c.fts"
    // row the answer would be Cancel, yet the file is saved, which proves that no box was
    // consulted.
    const Case cases[] = {
        {"a.gif", 1, "a.fit", true, IDCANCEL, true, false},
        {"a.gif", 1, "a.fit", true, IDOK, true, true},
        // A typed extension of another format of the dialog's writes that format under that name.
        {"m67.fit", 4, "m67.fit", false, IDOK, false, true},
        {"b.fits", 1, "b.fits", false, IDOK, false, true},
        // The dialog itself asks about the name typed when that is the one written.
        {"c.fts", 1, "c.fts", true, IDCANCEL, false, true},
        {"d", 6, "d.fit", true, IDCANCEL, true, false},
    };
    for (const Case& c : cases) {
        const std::string written = folder + c.written;
        // The old content is short and is no FITS header, so the check at the end can tell an
        // untouched file from an overwritten one.
        if (c.exists) std::ofstream(written) << "old";
        std::vector<std::string> questions;
        // Set anew in each round, because it collects into that round's list and gives that row's
        // answer.
        SetMessageBoxHandler([&](const std::string&, const std::string& text, int) {
            questions.push_back(text);
            return c.answer;
        });
        AnswerDialog(folder + c.typed, c.filter);
        EXPECT_EQ(SaveWithDialog(TSaveKind::Data, &document), c.saved) << c.typed;
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u) << c.typed;
        if (c.asked) {
            // The question must begin with the full path of the file that would be lost, not with
            // the name typed.
            EXPECT_EQ(questions[0].substr(0, written.size()), written);
        }
        // After Cancel the old three bytes must still be there; after a save the file begins as
        // FITS.
        EXPECT_EQ(FirstBytes(written, 9), c.saved ? "SIMPLE  =" : "old") << c.typed;
        // Two rows write "a.fit", so the file is removed to let each row start from the state it
        // describes.
        std::filesystem::remove(written);
    }
}

namespace {

// fitsverify's verdict on a file, with its report when it finds a fault.
void ExpectFitsverifyPasses(const std::string& path) {
    const std::string report = path + ".txt";
    const int rc = std::system(("fitsverify -q -e '" + path + "' >'" + report + "' 2>&1").c_str());
    std::ifstream in(report);
    EXPECT_EQ(rc, 0) << std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Files as astropy writes them: the PC-matrix form of a solution, and axes that are no sky axes.
TEST_F(FileCommandsTest, SavedFilesOfOtherProgramsKeepTheirSkySolutionOrHaveNone) {
    // The checker is an outside program that a machine may lack; the test is then skipped, not
    // failed.
    if (std::system("command -v fitsverify >/dev/null 2>&1") != 0) GTEST_SKIP() << "fitsverify is not installed";
    const std::string data = std::string(VELMORIX_TEST_DATA) + "/fits/";
    for (const char* name : {"save_pc.fits", "save_blank_ctype.fits"}) {
        // The save below writes over the opened file, so the test works on a copy and the test
        // data stays as it is.
        std::filesystem::copy_file(data + name, folder + name);
        TVelmoDocument* document = OpenImage(folder + name, false);
        ASSERT_NE(document, nullptr) << name;
        // Only the first file has a sky solution. The second must be read without one and may not
        // gain one by being saved.
        const bool sky = std::string(name) == "save_pc.fits";
        EXPECT_EQ(document->Image().AstroValid, sky) << name;
        AnswerDialog(folder + name, 1);
        ASSERT_TRUE(SaveWithDialog(TSaveKind::Data, document)) << name;
        // The header must still follow the standard after the program has rewritten its keys.
        ExpectFitsverifyPasses(folder + name);
        std::unique_ptr<TQImage> back = LoadImageFileOrWarn(folder + name, false);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->AstroValid, sky) << name;
        // Without a solution the blank axis type stays blank and no matrix is written, as a matrix
        // would suggest sky axes to other programs.
        if (!sky) {
            EXPECT_EQ(GetFitsString(back->Header(), "CTYPE1"), "");
            EXPECT_FALSE(HasFitsKey(back->Header(), "CD1_1"));
        }
    }
    // astropy's sky positions of pixels of the file as it wrote it, within 0.01".
    std::ifstream values(data + "save.values");
    std::unique_ptr<TQImage> saved = LoadImageFileOrWarn(folder + "save_pc.fits", false);
    ASSERT_NE(saved, nullptr);
    std::string file;
    double x = 0, y = 0, ra = 0, dec = 0;
    int points = 0;
    // A line holds a file name, the pixel position and the sky position in degrees. The file name
    // is read only to step over it.
    while (values >> file >> x >> y >> ra >> dec) {
        double myRa = 0, myDec = 0;
        saved->PixelToSky(x, y, myRa, myDec);
        // The remainder takes the difference the short way round the circle: 359.9999 against
        // 0.0001 gives -0.0002, not 359.9998. The cosine turns a step in right ascension into
        // distance on the sky, which shrinks towards the poles, and 3600 turns degrees into arc
        // seconds.
        EXPECT_NEAR(std::remainder(myRa - ra, 360.0) * std::cos(dec * kDegree) * 3600, 0, 0.01) << x << "," << y;
        EXPECT_NEAR((myDec - dec) * 3600, 0, 0.01) << x << "," << y;
        ++points;
    }
    // Without this count a missing or unreadable value file would end the loop at once and the
    // test would pass with nothing compared.
    EXPECT_EQ(points, 6);
    EXPECT_TRUE(home.messages.empty());
}

// The formats of the apply-macro batch through the document layer's save service.
TEST_F(FileCommandsTest, TheBatchFormatsAreWrittenAsValidFiles) {
    if (std::system("command -v fitsverify >/dev/null 2>&1 && command -v pngcheck >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "fitsverify or pngcheck is not installed";
    TVelmoDocument& document = NewRamp(30, 20);
    TSaveCommandServices saving;
    // A depth of 0 means that the format is not PNG and the PNG checks are left out.
    const struct {
        int format;
        const char* magic;
        int pngDepth;
    } cases[] = {
        {mfFits, "SIMPLE  =", 0}, {mfPngFits, "\x89PNG", 16}, {mfPng16, "\x89PNG", 16},
        {mfPng8, "\x89PNG", 8},  {mfJpeg, "\xff\xd8", 0},    {mfBmp, "BM", 0},
    };
    for (const auto& c : cases) {
        const std::string path = MacroOutputPath(folder + "out.fit", "", c.format);
        // The last argument is true for mfPng16 alone. mfPngFits must come out with 16 bits
        // although it is false there.
        ASSERT_TRUE(saving.SaveImageFile(path, MacroFormatIsData(c.format), document, false, c.format == mfPng16))
            << c.format;
        const std::string magic = c.magic;
        EXPECT_EQ(FirstBytes(path, magic.size()), magic) << c.format;
        if (c.format == mfFits) ExpectFitsverifyPasses(path);
        if (c.pngDepth != 0) {
            EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null 2>&1").c_str()), 0) << c.format;
            // A PNG file begins with 8 bytes of signature, 4 of length, 4 of chunk name, 4 of
            // width and 4 of height. That makes 24, so the 25th byte is the bit depth.
            EXPECT_EQ(static_cast<int>(FirstBytes(path, 25).back()), c.pngDepth) << c.format;
        }
        // Several formats are PNG, so the file is removed lest a later format pass on what an
        // earlier one left.
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(home.messages.empty());
}

TEST_F(FileCommandsTest, CloseAllAsksFirstAndThenForEachModifiedImage) {
    NewRamp(4, 4).AssignDefaultName(dnNoName);
    NewRamp(4, 4);
    ASSERT_EQ(ImageWindowCount(), 2);
    // "Close all" asks first; Cancel keeps every window.
    SetMessageBoxHandler([](const std::string&, const std::string&, int) { return IDCANCEL; });
    main.Item("Closeall1")->trigger();
    // Both windows still stand and no close was even tried, so the question comes before the first
    // window is touched.
    EXPECT_EQ(ImageWindowCount(), 2);
    EXPECT_TRUE(windows.closes.empty());
    // The handler still answers Cancel, yet both windows are closed: this command does not depend
    // on that first question.
    main.Item("Closeallandsave1")->trigger();
    ASSERT_EQ(windows.closes.size(), 2u);
    // The images are new and therefore modified, so each close must be recorded as one that asks.
    for (const std::string& close : windows.closes) EXPECT_NE(close.find(" asks"), std::string::npos) << close;

    // Emptied so that the count of 2 below covers the second round alone.
    windows.closes.clear();
    NewRamp(4, 4);
    NewRamp(4, 4);
    SetMessageBoxHandler([](const std::string&, const std::string&, int) { return IDOK; });
    main.Item("Closeall1")->trigger();
    ASSERT_EQ(windows.closes.size(), 2u);
    for (const std::string& close : windows.closes) EXPECT_NE(close.find(" asks"), std::string::npos) << close;
    EXPECT_EQ(ImageWindowCount(), 0);
}

TEST_F(FileCommandsTest, MenusFollowTheActiveImage) {
    // The test calls for the update itself before it reads the items, here without an image and
    // again below with one.
    main.UpdateAnyimageMenus();
    for (const char* name : {"Save16bit1", "SaveView1", "FileClose1", "Closeall1", "Duplicate1", "N1001", "Grid1"})
        EXPECT_FALSE(main.Item(name)->isEnabled()) << name;
    EXPECT_TRUE(main.Item("DefineMacro1")->isEnabled()); // with or without an image
    EXPECT_FALSE(main.Item("WindowSeparator")->isVisible());

    // A mono image, which is why the colour items below must stay off while the others are on.
    TVelmoDocument& document = NewRamp(8, 8);
    main.UpdateAnyimageMenus();
    for (const char* name : {"Save16bit1", "SaveView1", "FileClose1", "Closeall1", "Duplicate1", "N1001", "Grid1",
                             "MaskCreate1", "Deletestars1", "Gauss1", "BatchPhotometry1"})
        EXPECT_TRUE(main.Item(name)->isEnabled()) << name;
    EXPECT_TRUE(main.Item("N1001")->isChecked());
    // Colour only: off for this image.
    for (const char* name : {"Saturation1", "Balancecolor1"}) EXPECT_FALSE(main.Item(name)->isEnabled()) << name;
    EXPECT_TRUE(main.Item("ProfileX1")->isEnabled());

    // Each zoom item sets the level its caption names, and it alone shows checked.
    std::vector<const TMenuEntry*> zooms;
    // In the Zoom submenu the items for a fixed level have names that begin with N; others such as
    // ZoomMinus change the level by a step and have no caption to compare.
    for (const TMenuEntry& entry : MenuEntries())
        if (std::strcmp(entry.submenu, "Zoom") == 0 && entry.name[0] == 'N') zooms.push_back(&entry);
    // The count also guards the loop below, which would pass without a check if the table gave no
    // entries.
    ASSERT_EQ(zooms.size(), 13u);
    for (const TMenuEntry* entry : zooms) {
        main.Item(entry->name)->trigger();
        EXPECT_EQ(std::to_string(ZoomPercent(document.GetZoom())) + " %", entry->caption);
        for (const TMenuEntry* other : zooms)
            EXPECT_EQ(main.Item(other->name)->isChecked(), other == entry) << entry->caption << " " << other->caption;
    }
    // The loop ends on the last zoom entry of the table, level 7. This and the step down to 6
    // therefore depend on the order of the entries.
    EXPECT_EQ(document.GetZoom(), 7);
    main.Item("ZoomMinus")->trigger();
    EXPECT_EQ(document.GetZoom(), 6);
    EXPECT_TRUE(main.Item("N12001")->isChecked());

    // The paste items follow the image clipboard.
    ImageClipboard().SetId(1);
    // An id other than 0 marks the image clipboard as filled, and the paste items go by it.
    main.UpdatePasteItems();
    EXPECT_TRUE(main.Menu("Edit1/Paste")->menuAction()->isEnabled());
    EXPECT_TRUE(main.Item("Emptyclipboard1")->isEnabled());
    main.Item("Emptyclipboard1")->trigger();
    // Emptying sets the id back to 0 and the image to its small default size, and the items go off
    // without another update call from the test.
    EXPECT_EQ(ImageClipboard().Id(), 0);
    EXPECT_EQ(ImageClipboard().GetWidth(), 16);
    EXPECT_FALSE(main.Menu("Edit1/Paste")->menuAction()->isEnabled());
    EXPECT_FALSE(main.Item("Emptyclipboard1")->isEnabled());

    main.Item("FileClose1")->trigger();
    EXPECT_EQ(ImageWindowCount(), 0);
}

TEST_F(FileCommandsTest, ChoosingAFileTypePutsItsExtensionOnTheName) {
    // The dialog is never shown here. Its signal is sent by hand, as if the user had picked a file
    // type.
    QFileDialog* dialog = SaveDialog(TSaveKind::View);
    ASSERT_EQ(dialog->nameFilters().size(), 7);
    dialog->setDirectory(QString::fromStdString(folder));
    dialog->selectFile("m31.jpg");
    // These indexes start at 0, so this is the third filter. The old extension is replaced, not
    // kept in front of the new one.
    emit dialog->filterSelected(dialog->nameFilters()[2]); // PNG, 16 bit
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_TRUE(dialog->selectedFiles().first().endsWith("/m31.png")) << dialog->selectedFiles().first().toStdString();
    emit dialog->filterSelected(dialog->nameFilters()[6]); // "All files" keeps the name
    EXPECT_TRUE(dialog->selectedFiles().first().endsWith("/m31.png"));
    EXPECT_EQ(SaveDialog(TSaveKind::Data)->nameFilters().size(), 6);
}

// The save dialogs and the shared data-file dialogs are kept for the run: hidden, they watch no folder.
TEST_F(FileCommandsTest, KeptFileDialogsWatchNoFolderWhileHidden) {
    TDMFile files;
    // All four dialogs go through one show and one hide, as the watching must stop on hiding and
    // not merely be off from the start.
    for (QFileDialog* dialog : {SaveDialog(TSaveKind::Data), SaveDialog(TSaveKind::View), files.GenOpenDlg(), files.GenSaveDlg()}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->setDirectory(QString::fromStdString(folder));
        dialog->show();
        const auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // While the dialog is visible it has to watch, or files that appear in the folder would
        // not be listed.
        EXPECT_FALSE(model->testOption(QFileSystemModel::DontWatchForChanges));
        dialog->hide();
        EXPECT_TRUE(model->testOption(QFileSystemModel::DontWatchForChanges));
    }
}

TEST_F(FileCommandsTest, GridOutlineAndMaskShadingSwitchesRedrawEveryImage) {
    NewRamp(4, 4);
    NewRamp(4, 4);
    main.UpdateAnyimageMenus();
    // Making the images may already have recorded drawing calls, so the journal is emptied before
    // the switches are counted.
    fixture.journal.Calls.clear();
    main.Item("Grid1")->trigger();
    EXPECT_TRUE(Options().Run.ShowGrid);
    // One call for each of the two images, not only for the active one.
    EXPECT_EQ(fixture.journal.CountOf("DrawView"), 2);
    main.Item("ShowSelection1")->trigger();
    EXPECT_FALSE(Options().Run.MaskOutline);
    // Layer and transparency switch each other off; a second click goes back to plain.
    const std::pair<const char*, int> clicks[] = {{"ShowLayer1", 1}, {"ShowTransparency1", 2}, {"ShowTransparency1", 0}};
    for (const auto& [item, shading] : clicks) {
        main.Item(item)->trigger();
        EXPECT_EQ(Options().Run.MaskShading, shading) << item;
        EXPECT_EQ(main.Item("ShowLayer1")->isChecked(), shading == 1);
        EXPECT_EQ(main.Item("ShowTransparency1")->isChecked(), shading == 2);
    }
    // Three shading clicks on two images give 6. The grid and outline clicks must add none, as
    // they need no new picture from the data.
    EXPECT_EQ(fixture.journal.CountOf("RedrawFromImage"), 6);
}

TEST_F(FileCommandsTest, CopyAndTheOwnCopyPastedAsANewImage) {
    TVelmoDocument& source = NewRamp(12, 9, true);
    // The order is left, right, top, bottom, with both ends included: columns 2 to 5 and rows 1 to
    // 4 make 4 x 4 pixels.
    source.SetSelectionRect(2, 5, 1, 4);
    main.UpdateAnyimageMenus();
    main.Item("Copy1")->trigger();
    ASSERT_EQ(ImageClipboard().Id(), 1);
    EXPECT_TRUE(main.Item("Emptyclipboard1")->isEnabled());
    TVelmoDocument* pasted = PasteClipboardCopyAsNew();
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->Width(), 4);
    EXPECT_EQ(pasted->Height(), 4);
    EXPECT_TRUE(pasted->IsColor());
    EXPECT_TRUE(pasted->IsModified());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pasted->Image().Plane(1)->GetPixel(x, y), source.Image().Plane(1)->GetPixel(x + 2, y + 1));
    // With the clipboard emptied there is nothing to paste, and the answer is a null pointer, not
    // a blank image.
    EmptyClipboard();
    EXPECT_EQ(PasteClipboardCopyAsNew(), nullptr);
}

TEST_F(FileCommandsTest, ViewItemsActThroughTheImageWindowsItems) {
    TVelmoDocument& document = NewRamp(6, 6);
    main.UpdateAnyimageMenus();
    main.Item("Negative1")->trigger();
    EXPECT_EQ(document.PaletteKind(), 1); // negative
    main.Item("MinMax1")->trigger();
    EXPECT_EQ(document.VisualLow(), document.Image().Minimum);
    EXPECT_EQ(document.VisualHigh(), document.Image().Maximum);
    main.Item("CCDRange1")->trigger();
    EXPECT_EQ(document.VisualLow(), 0);
    EXPECT_EQ(document.VisualHigh(), 65535); // the data goes beyond 255
}

TEST_F(FileCommandsTest, PasteAsNewTakesAnotherProgramsPictureOrTheOwnExactCopy) {
    InstallQtHooks();
    // Set after the hooks are installed, so that this handler is the one in force. The messages it
    // collects must be none at the end.
    SetMessageBoxHandler([this](const std::string&, const std::string& text, int) {
        home.messages.push_back(text);
        return IDOK;
    });
    TVelmoDocument& source = NewRamp(6, 5);
    main.UpdateAnyimageMenus();
    main.Item("Copy1")->trigger();
    // The program's own copy: the exact values, not the 8-bit picture.
    TVelmoDocument* own = PasteAsNew();
    ASSERT_NE(own, nullptr);
    windows.Show(*own);
    EXPECT_EQ(own->Image().Plane(1)->GetPixel(5, 4), source.Image().Plane(1)->GetPixel(5, 4));
    // 5 * 100 + 4 = 504 is more than an 8-bit picture can hold, so this value can only come from
    // the exact copy.
    EXPECT_EQ(own->Image().Plane(1)->GetPixel(5, 4), 504);
    // Another program's picture replaces the clipboard: it is read as a picture.
    QImage picture(7, 3, QImage::Format_RGB32);
    // Red differs from green and blue, so the pasted picture has to be a colour image.
    picture.fill(qRgb(200, 10, 10));
    QGuiApplication::clipboard()->setImage(picture);
    TVelmoDocument* foreign = PasteAsNew();
    ASSERT_NE(foreign, nullptr);
    windows.Show(*foreign);
    EXPECT_EQ(foreign->Width(), 7);
    EXPECT_EQ(foreign->Height(), 3);
    EXPECT_TRUE(foreign->IsColor());
    EXPECT_TRUE(foreign->IsModified());
    EXPECT_EQ(ImageClipboard().Id(), 0); // the stale own copy is gone
    EmptyClipboard();
    EXPECT_EQ(PasteAsNew(), nullptr);
    RemoveQtHooks();
    EXPECT_TRUE(home.messages.empty());
}

// The program's own clipboard image lands centred in the selected rectangle (offsets rounded
// toward zero, cut to the rectangle), and the copy taken before brings the image back.
TEST_F(FileCommandsTest, PasteIntoSelectionCentresTheClipboardAndCanBeUndone) {
    InstallQtHooks();
    // The system clipboard is shared beyond this test; a picture left there could be pasted in
    // place of the image set up below.
    ClipboardClear();
    TVelmoDocument& document = NewRamp(8, 8);
    document.SetSelectionRect(1, 6, 1, 6);
    struct Case {
        int width, height, dx, dy;
    };
    // 2 x 2: (6 - 2) / 2 = 2 from the corner; 9 x 3: (6 - 9) / 2 = -1, (6 - 3) / 2 = 1.
    for (const Case& c : {Case{2, 2, 3, 3}, Case{9, 3, 0, 2}}) {
        TQImage& clipboard = ImageClipboard();
        clipboard.Allocate(c.width, c.height, false);
        // The values are negative, which the ramp never is, and differ from pixel to pixel: (2, 1)
        // holds -1 - 2 - 10 = -13. A shifted paste therefore cannot pass for a right one.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) clipboard.SetPixel(x, y, static_cast<float>(-1 - x - 10 * y));
        clipboard.SetId(1);
        main.UpdateAnyimageMenus();
        ASSERT_TRUE(main.Item("PasteIntoSelection1")->isEnabled());
        main.Item("PasteIntoSelection1")->trigger();
        const TBWImage& plane = document.Image().Plane1();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Turns an image position into a clipboard position. For the wide image (1, 2)
                // gives i = 1 and j = 0, thus -2; the clipboard's column 0 falls on x = 0, outside
                // the selection, and is cut off.
                const int i = x - c.dx, j = y - c.dy;
                const bool pasted = x >= 1 && x <= 6 && y >= 1 && y <= 6 && i >= 0 && i < c.width && j >= 0 &&
                                    j < c.height;
                const int expected = pasted ? -1 - i - 10 * j : x * 100 + y;
                ASSERT_EQ(plane.GetPixel(x, y), static_cast<float>(expected)) << c.width << " at " << x << "," << y;
            }
        EXPECT_TRUE(document.IsModified());
        // Puts the ramp back, which the second size needs as its start. The plane is still read
        // through the reference taken before, so the pixels must return into the same plane
        // object.
        document.RestoreUndo();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(plane.GetPixel(x, y), static_cast<float>(x * 100 + y));
    }
    // Another program's picture is read into the image clipboard and pasted instead.
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(qRgb(50, 50, 50));
    QGuiApplication::clipboard()->setImage(picture);
    main.Item("PasteIntoSelection1")->trigger();
    EXPECT_EQ(ImageClipboard().GetWidth(), 2);
    // A 2 x 2 picture again lands on 3 to 4 in both directions. Its neighbour at (2, 2) keeps the
    // ramp value 2 * 100 + 2 = 202.
    EXPECT_EQ(document.Image().Plane1().GetPixel(3, 3), 50);
    EXPECT_EQ(document.Image().Plane1().GetPixel(4, 4), 50);
    EXPECT_EQ(document.Image().Plane1().GetPixel(2, 2), 202);
    ClipboardClear();
    RemoveQtHooks();
}

TEST_F(FileCommandsTest, PasteIntoSelectionWithoutASelectionRefusesAndChangesNothing) {
    std::vector<std::string> captions;
    // The old handler is kept and put back at the end because this one refers to the local list of
    // captions.
    const TMessageBoxHandler previous =
        SetMessageBoxHandler([this, &captions](const std::string& caption, const std::string& text, int) {
            captions.push_back(caption);
            home.messages.push_back(text);
            return IDOK;
        });
    TVelmoDocument& document = NewRamp(8, 8);
    TQImage& clipboard = ImageClipboard();
    clipboard.Allocate(2, 2, false);
    clipboard.Fill(-5);
    // The clipboard is marked as filled, so the missing selection is the only reason left to
    // refuse.
    clipboard.SetId(1);
    main.UpdateAnyimageMenus();
    main.Item("PasteIntoSelection1")->trigger();
    EXPECT_EQ(captions, std::vector<std::string>{"Paste"});
    EXPECT_EQ(home.messages, std::vector<std::string>{"A selection is required for this operation"});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(document.Image().Plane1().GetPixel(x, y), x * 100.0f + y);
    EXPECT_NE(UndoImage().Id(), document.Image().Id()); // no undo copy was taken
    SetMessageBoxHandler(previous);
}

TEST_F(FileCommandsTest, OpenTheChosenFilesAndEnterTheFirstInTheRecentList) {
    QStringList chosen;
    // OpenWithDialog does not return until its dialog is closed. The timer is queued first and
    // runs while the dialog is open, where it plays the user.
    QTimer::singleShot(0, [&] {
        auto* dialog = main.findChild<TOpenVelmoDialog*>("AOpenDlg");
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(QString(VELMORIX_TEST_DATA) + "/fits");
        // Several names go into the name field at once, each in quotation marks.
        dialog->selectFile("\"image_bitpix16.fits\" \"image_bitpix-64.fits\"");
        // QFileDialog keeps accept protected, so it is called by its name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    OpenWithDialog();
    chosen = main.findChild<TOpenVelmoDialog*>("AOpenDlg")->selectedFiles();
    ASSERT_EQ(chosen.size(), 2);
    ASSERT_NE(windows.Last(), nullptr);
    // The files are opened in the order chosen, which leaves the second one in the newest window.
    EXPECT_EQ(windows.Last()->FileName(), chosen[1].toStdString());
    // Only the first file opened enters the recent list.
    ASSERT_EQ(RecentFiles()->List().Entries().size(), 1u);
    EXPECT_EQ(RecentFiles()->List().Entries()[0].path, chosen[0].toStdString());
}

// The image is open but has no stars selected, so the command answers with its request and goes no
// further.
TEST_F(FileCommandsTest, BatchPhotometryNeedsTheStarsOfTheActiveImage) {
    NewRamp(8, 8);
    home.messages.clear();
    main.Item("BatchPhotometry1")->trigger();
    EXPECT_EQ(home.messages, std::vector<std::string>{"Please select one or more stars "});
}

TEST_F(FileCommandsTest, DeleteAllAndCopyAllAnnotationsAskFirst) {
    TVelmoDocument& target = NewRamp(8, 8);
    TVelmoDocument& source = NewRamp(8, 8);
    auto annotation = std::make_unique<TAnnotation>();
    annotation->Rect = {1, 1, 3, 3};
    source.Annotations().Add(std::move(annotation));
    main.UpdateAnyimageMenus();
    // The handler refers to this variable, so changing it in the loop changes the answers of the
    // next round.
    int answer = IDCANCEL;
    std::vector<std::string> asked;
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& caption, const std::string& text, int) {
        asked.push_back(caption + "|" + text);
        return answer;
    });
    // The first round cancels both questions and the second agrees to both. Copying comes before
    // deleting, as the deletion empties the source, which is the active image because it was made
    // last.
    for (int round = 0; round < 2; ++round) {
        main.Item("AnnCopyTo1")->trigger();
        main.Item("AnnDeleteAll1")->trigger();
        answer = IDOK;
    }
    SetMessageBoxHandler(previous);
    // Two questions in each of two rounds: the command asks again after a Cancel.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], "Confirm|Copy all annotations to:\r" + target.NumberedName() + " ?");
    EXPECT_EQ(asked[1], "Confirm|Delete all annotations?");
    EXPECT_EQ(target.Annotations().Count(), 1); // copied on the second round only
    EXPECT_TRUE(source.Annotations().IsEmpty());
}

TEST_F(FileCommandsTest, TheSaveDialogStartsInTheFilesFolderOrThePreferencesOne) {
    TVelmoDocument& document = NewRamp(4, 4);
    document.SetFileName(folder + "m31.fts");
    std::string proposed;
    SetSaveDialogRunner([&](TSaveKind, std::string& fileName, int&) {
        proposed = fileName;
        return false;
    });
    const std::string saveDir = Options().File.SaveDir;
    // With no folder in the options the dialog has to start in the folder of the document's own
    // file.
    Options().File.SaveDir.clear();
    static_cast<void>(SaveWithDialog(TSaveKind::Data, &document));
    // Taking the parent of both sides removes the file name on one and the closing slash on the
    // other, so that two folders are compared.
    EXPECT_EQ(std::filesystem::path(proposed).parent_path(), std::filesystem::path(folder).parent_path());
    EXPECT_EQ(std::filesystem::path(proposed).stem(), "m31");
    // A folder in the options wins, although the document's file has a folder of its own.
    Options().File.SaveDir = home.root;
    static_cast<void>(SaveWithDialog(TSaveKind::View, &document));
    // The options are shared by the whole program, so the old folder is put back for the tests
    // that follow.
    Options().File.SaveDir = saveDir;
    EXPECT_EQ(std::filesystem::path(proposed).parent_path(), std::filesystem::path(home.root).parent_path());
}

TEST_F(FileCommandsTest, TheFirstOpenStartsInThePreferencesFolderAndLaterOnesWhereTheUserWas) {
    const std::string openDir = Options().File.OpenDir;
    Options().File.OpenDir = folder;
    std::vector<std::string> started;
    // Opens the dialog once and cancels it. The folder it starts in is noted first, and then it is
    // moved to goTo, if one is given, as a user would browse before giving up.
    const auto cancelIn = [&](const QString& goTo) {
        QTimer::singleShot(0, [&, goTo] {
            auto* dialog = main.findChild<TOpenVelmoDialog*>("AOpenDlg");
            ASSERT_NE(dialog, nullptr);
            // The absolute path comes without a closing slash, which is added to match the form of
            // the expected folders.
            started.push_back(dialog->directory().absolutePath().toStdString() + "/");
            if (!goTo.isEmpty()) dialog->setDirectory(goTo);
            QMetaObject::invokeMethod(dialog, "reject");
        });
        OpenWithDialog();
    };
    // Cancelled in another folder: the second opening must start there and no longer in the folder
    // of the options.
    cancelIn(QString::fromStdString(home.root));
    cancelIn({});
    Options().File.OpenDir = openDir;
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(std::filesystem::path(started[0]), std::filesystem::path(folder));
    EXPECT_EQ(std::filesystem::path(started[1]), std::filesystem::path(home.root));
}

// Copy takes the selected rectangle only: pasted back into a rectangle of its size elsewhere it
// gives those pixels there and leaves every other pixel as it was.
TEST_F(FileCommandsTest, ACopiedSelectionPastedBackGivesItsPixelsAndNothingMore) {
    InstallQtHooks();
    ClipboardClear();
    TVelmoDocument& source = NewRamp(20, 16);
    // Columns 3 to 7 and rows 2 to 6, ends included, make the 5 x 5 pixels expected below.
    source.SetSelectionRect(3, 7, 2, 6);
    main.UpdateAnyimageMenus();
    main.Item("Copy1")->trigger();
    ASSERT_EQ(ImageClipboard().GetWidth(), 5);
    ASSERT_EQ(ImageClipboard().GetHeight(), 5);
    TVelmoDocument& target = NewRamp(20, 16);
    // The ramp has no negative values, so -7 tells the untouched pixels from the pasted ones.
    target.Image().Fill(-7);
    target.SetSelectionRect(10, 14, 9, 13);
    // The new target is now the active image, and the paste goes into it and its selection of the
    // same 5 x 5 size.
    main.UpdateAnyimageMenus();
    main.Item("PasteIntoSelection1")->trigger();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 10 && x <= 14 && y >= 9 && y <= 13;
            // Both rectangles differ by 7 in each direction, 10 - 3 and 9 - 2. The target's (10,
            // 9) thus takes the source's (3, 2), which is 302.
            const float expected = inside ? source.Image().Plane1().GetPixel(x - 7, y - 7) : -7.0f;
            ASSERT_EQ(target.Image().Plane1().GetPixel(x, y), expected) << x << "," << y;
        }
    // Emptied while the hooks are still installed, so that the copy does not stay behind for
    // another test.
    ClipboardClear();
    RemoveQtHooks();
}
