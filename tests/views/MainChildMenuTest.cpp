/*
 * Drives the pop-up menu of an image window without showing it: Prepare binds the menu to a
 * document and a mouse position and sets which items are visible, enabled and checked, then an
 * item's action is triggered. Results are read from the document, from the journal of the fake
 * main window and from a scripted ask dialog. The file also covers the palette preview and loader,
 * copying to the image and system clipboards, and the north-east mark. Handlers and clipboards
 * outlive a single test, so the fixtures reset them.
 */
#include "views/MainChildMenu.h"

#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibUiHooks.h"
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/FCDialogs.h"
#include "views/MainChildClipboard.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Answers the ask dialogs with the values given, or cancels.
class TScriptedAsk : public TAskDialogs {
public:
    // Keeps the field as the menu proposed it before the answer overwrites it, so a test can check
    // both the default and the limits. On cancel the field stays untouched and false is returned.
    bool AskNumber(const std::string& caption, const std::string&, TAskField& field, bool) override {
        Caption = caption;
        Asked = field;
        if (Confirm) field.Value = First;
        return Confirm;
    }
    bool AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool) override {
        Caption = caption;
        Asked = first;
        AskedSecond = second;
        // The comma joins both assignments under the one condition; on cancel neither field
        // changes.
        if (Confirm) first.Value = First, second.Value = Second;
        return Confirm;
    }
    bool AskThreeNumbers(const std::string&, std::array<TAskField, 3>&) override { return false; }
    bool AskText(const std::string&, std::string&, bool) override { return false; }
    TVelmoDocument* SelectImage(TVelmoDocument*, const std::string&) override { return nullptr; }

    bool Confirm = true;
    double First = 0;
    double Second = 0;
    std::string Caption;
    TAskField Asked;
    TAskField AskedSecond;
};

// Bases are built from left to right and before the members, so what TWithApplication and
// DocumentFixture set up is in place when the menu is built.
struct MainChildMenu : TWithApplication, DocumentFixture, ::testing::Test {
    MainChildMenu() {
        // The services hold a pointer to the member, so the menu code reaches this script instead
        // of a real dialog.
        DocumentServices().Ask = &ask;
        ImageClipboard().SetId(0);
        // An empty handler keeps the desktop's real clipboard out of the results; the previous one
        // is put back in the destructor.
        previousClipboard = SetClipboardHandler({});
    }
    ~MainChildMenu() override {
        SetClipboardHandler(previousClipboard);
        ImageClipboard().SetId(0);
    }

    // The document with data from low to high and a logarithmic display.
    TVelmoDocument& Data(float low, float high) {
        TVelmoDocument& document = Windowed();
        // Writes the stored range and leaves the pixels alone; a test that needs matching pixels
        // sets them itself. The levels 10 to 20 set below differ from this range, so a test can
        // tell kept levels from new ones.
        document.Image().Minimum = low;
        document.Image().Maximum = high;
        document.SetVisualization(-15, 10, 20);
        return document;
    }
    void Click(TVelmoDocument& document, const char* item) {
        // Prepare has to come first: it gives the action its document and the mouse position (3,
        // 4). Triggering a disabled action does nothing.
        menu.Prepare(document, {3, 4});
        menu.Item(item)->trigger();
    }

    TScriptedAsk ask;
    TMainChildMenu menu{nullptr};
    TClipboardHandler previousClipboard;
};

} // namespace

TEST_F(MainChildMenu, UserDefinedRangeIsTakenInWholeNumbersAndRefusedWhenTheyMeet) {
    TVelmoDocument& document = Data(0, 1000);
    // Both answers are cut to 10, so the range would be empty; it is refused, and the old levels
    // 10 and 20 stay without a redraw.
    ask.First = 10.7;
    ask.Second = 10.9;
    Click(document, "Userdefined2");
    EXPECT_EQ(ask.Caption, "Min , Max  Visualization range ?");
    EXPECT_EQ(ask.Asked.Value, 10);
    EXPECT_EQ(ask.AskedSecond.Value, 20);
    EXPECT_EQ(document.VisualLow(), 10);
    EXPECT_EQ(document.VisualHigh(), 20);
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 0);

    // Cutting goes towards zero: -3.9 becomes -3, not -4, and 250.8 becomes 250.
    ask.First = -3.9;
    ask.Second = 250.8;
    // Setting up the document may already have updated the title, so the increase is checked and
    // not the total.
    const int titles = journal.CountOf("UpdateTitle");
    Click(document, "Userdefined2");
    EXPECT_EQ(document.VisualLow(), -3);
    EXPECT_EQ(document.VisualHigh(), 250);
    EXPECT_EQ(document.VisualMode(), -15);
    EXPECT_EQ(journal.CountOf("UpdateTitle"), titles + 1);
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
}

TEST_F(MainChildMenu, CcdRangeDependsOnWhetherTheDataLeaveZeroTo255) {
    const struct {
        float low, high, expectedHigh;
    } cases[] = {{0, 255, 255}, {-1, 100, 65535}, {0, 256, 65535}};
    // The limits 0 and 255 still count as byte data; a minimum of -1 or a maximum of 256 is enough
    // to switch the top level to 65535.
    for (const auto& c : cases) {
        TVelmoDocument& document = Data(c.low, c.high);
        Click(document, "Default1");
        EXPECT_EQ(document.VisualMode(), 0) << c.low << ".." << c.high;
        EXPECT_EQ(document.VisualLow(), 0);
        EXPECT_EQ(document.VisualHigh(), c.expectedHigh) << c.low << ".." << c.high;
    }
}

TEST_F(MainChildMenu, DoubleClickOnSixteenBitDataKeepsTheTypeOverTheDataRange) {
    TVelmoDocument& document = Data(12, 65535);
    // A maximum above 255 selects the data's own range, 12 to 65535, and keeps the logarithmic
    // type. The byte data below go back to linear over 0 to 255 instead of their own 3 to 200.
    LabStatDblClick(document);
    EXPECT_EQ(document.VisualMode(), -15);
    EXPECT_EQ(document.VisualLow(), 12);
    EXPECT_EQ(document.VisualHigh(), 65535);

    TVelmoDocument& bytes = Data(3, 200);
    LabStatDblClick(bytes);
    EXPECT_EQ(bytes.VisualMode(), 0);
    EXPECT_EQ(bytes.VisualLow(), 0);
    EXPECT_EQ(bytes.VisualHigh(), 255);
}

TEST_F(MainChildMenu, MinMaxAndAutoKeepTheDisplayType) {
    TVelmoDocument& document = Data(-4, 900);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) document.Image().SetPixel(x, y, static_cast<float>(x * y - 4));
    // The pixel formula reaches 39 * 29 - 4 = 1127, yet 900 is expected: the item takes the stored
    // Minimum and Maximum and does not scan the pixels.
    Click(document, "MinMax1");
    EXPECT_EQ(document.VisualMode(), -15);
    EXPECT_EQ(document.VisualLow(), -4);
    EXPECT_EQ(document.VisualHigh(), 900);
    float low = 0, high = 0;
    int type = 0;
    // Gets the expected levels from the same calculation that the automatic item is compared with.
    // The type it suggests is dropped, since the document must keep -15.
    document.Image().CalcAutoVisu(low, high, type);
    AutoAuto1Click(document);
    EXPECT_EQ(document.VisualMode(), -15);
    // Integer data: the levels are whole numbers.
    EXPECT_EQ(document.VisualLow(), std::nearbyint(std::min(low, high)));
    EXPECT_EQ(document.VisualHigh(), std::nearbyint(high));
}

TEST_F(MainChildMenu, TransferItemsSetTheirTypeOverTheCurrentLevels) {
    const struct {
        const char* item;
        int type;
    } cases[] = {{"Linear1", 0},        {"Logarithmic1", -15},     {"Equalized1", 1000},
                 {"Gaussequalized1", 1001}, {"Exponential1", 15}};
    TVelmoDocument& document = Data(0, 1000);
    // One document goes through the whole list, so an item must replace the type left by the one
    // before it. Linear1 comes first, so the -15 set by Data cannot pass for the effect of
    // Logarithmic1.
    for (const auto& c : cases) {
        Click(document, c.item);
        EXPECT_EQ(document.VisualMode(), c.type) << c.item;
        EXPECT_EQ(document.VisualLow(), 10);
        EXPECT_EQ(document.VisualHigh(), 20);
    }
}

TEST_F(MainChildMenu, PaletteItemsAndTheSawToothCycles) {
    TVelmoDocument& document = Windowed();
    const struct {
        const char* item;
        int kind;
    } cases[] = {{"Gray1", 0}, {"Negative1", 1}, {"Color1", 6}, {"Rainbow1", 3}, {"Flame1", 2}, {"Jazz1", 4}};
    for (const auto& c : cases) {
        Click(document, c.item);
        EXPECT_EQ(document.PaletteKind(), c.kind) << c.item;
    }
    // The answer 7 lies inside the offered limits of 2 to 50; the dialog proposes 4 and takes
    // whole numbers. The palette kind becomes 5.
    ask.First = 7;
    Click(document, "Cyclic1");
    EXPECT_EQ(ask.Caption, "Cycles ?");
    EXPECT_EQ(ask.Asked.Lower, 2);
    EXPECT_EQ(ask.Asked.Upper, 50);
    EXPECT_EQ(ask.Asked.Value, 4);
    EXPECT_FALSE(ask.Asked.Fractions);
    EXPECT_EQ(document.PaletteKind(), 5);

    // Going back to kind 0 first makes the cancelled dialog checkable: a palette set in spite of
    // the cancel would show as 5.
    Click(document, "Gray1");
    ask.Confirm = false;
    Click(document, "Cyclic1");
    EXPECT_EQ(document.PaletteKind(), 0);
}

TEST_F(MainChildMenu, TheSwitchesShowOnlyWithTheirSolutionAndToggle) {
    TVelmoDocument& document = Windowed();
    menu.Prepare(document, {0, 0});
    EXPECT_FALSE(menu.Item("AstromAllow1")->isVisible());
    EXPECT_FALSE(menu.Item("PhotomAllow1")->isVisible());

    // The validity flags are what make the two switches appear; Prepare must run again before the
    // items follow them.
    document.Image().AstroValid = document.Image().PhotoValid = true;
    menu.Prepare(document, {0, 0});
    EXPECT_TRUE(menu.Item("AstromAllow1")->isVisible());
    EXPECT_TRUE(menu.Item("AstromAllow1")->isChecked());
    // Puts text in the status bar first, so that the toggle can be seen to clear it.
    mainWindow.LastStatus = "RA DEC";
    menu.Item("AstromAllow1")->trigger();
    EXPECT_FALSE(document.AstrometryEnabled());
    EXPECT_FALSE(menu.Item("AstromAllow1")->isChecked());
    EXPECT_EQ(journal.CountOf("DrawView"), 1);
    EXPECT_EQ(mainWindow.LastStatus, "");
    menu.Item("PhotomAllow1")->trigger();
    EXPECT_FALSE(document.PhotometryEnabled());
    // Prepare reads the check mark from the document again, so it must agree with the state that
    // the toggle left.
    menu.Prepare(document, {0, 0});
    EXPECT_FALSE(menu.Item("PhotomAllow1")->isChecked());
}

TEST_F(MainChildMenu, LockShowsOnlyWithAZoomOr3dWindowAndIsClearedWithout) {
    TVelmoDocument& document = Windowed();
    // The view is a local object that the document merely points to; the test detaches it before
    // it goes out of scope.
    TFakeZoomView zoom(journal, "Zoom");
    menu.Prepare(document, {0, 0});
    EXPECT_FALSE(menu.Item("Lockzoom1")->isVisible());
    document.SetZoomView(&zoom);
    menu.Prepare(document, {0, 0});
    ASSERT_TRUE(menu.Item("Lockzoom1")->isVisible());
    menu.Item("Lockzoom1")->trigger();
    EXPECT_TRUE(menu.LockZoom());
    document.SetZoomView(nullptr);
    // Without a zoom window the item is hidden, and the user could no longer switch the lock off,
    // so Prepare clears it.
    menu.Prepare(document, {0, 0});
    EXPECT_FALSE(menu.LockZoom());
}

TEST_F(MainChildMenu, CopyAndPasteFollowTheClipboardsAndTheLiveDialogs) {
    TVelmoDocument& document = Windowed();
    menu.Prepare(document, {0, 0});
    EXPECT_TRUE(menu.Item("Copy1")->isEnabled());
    EXPECT_FALSE(menu.Item("Paste1")->isEnabled());

    ImageClipboard().SetId(1);
    menu.Prepare(document, {0, 0});
    EXPECT_TRUE(menu.Item("Paste1")->isEnabled());

    // Empties the image clipboard again, so that the system clipboard alone has to enable Paste1.
    ImageClipboard().SetId(0);
    TClipboardHandler system;
    // Stands for a system clipboard holding a picture: it fills in a 2 by 2 bitmap and reports
    // success.
    system.getBitmap = [](TBitmap& picture) { return picture.SetSize(2, 2, TPixelFormat::pf32bit); };
    SetClipboardHandler(system);
    menu.Prepare(document, {0, 0});
    EXPECT_TRUE(menu.Item("Paste1")->isEnabled());

    TFakeBoundDialog gauss(journal, "Gauss");
    // While this dialog is registered both items are disabled, although the system clipboard still
    // offers its picture.
    DocumentServices().BoundDialog(TBoundDialog::Gauss) = &gauss;
    menu.Prepare(document, {0, 0});
    EXPECT_FALSE(menu.Item("Copy1")->isEnabled());
    EXPECT_FALSE(menu.Item("Paste1")->isEnabled());
}

TEST_F(MainChildMenu, CopyPrintAndPasteGoToTheMainWindowItems) {
    TVelmoDocument& document = Windowed();
    // Paste1 needs something to paste; with the id at 0 and the empty handler it would be disabled
    // and its click lost.
    ImageClipboard().SetId(1);
    Click(document, "Copy1");
    Click(document, "Print1");
    Click(document, "Paste1");
    EXPECT_EQ(journal.CountOf("Click Copy1"), 1);
    EXPECT_EQ(journal.CountOf("Click Print1"), 1);
    EXPECT_EQ(journal.CountOf("Click PasteIntoImage1"), 1);
    mainWindow.ItemsEnabled = false; // the main window's Paste submenu and Print are disabled
    Click(document, "Paste1");
    // The counts are totals, so staying at 1 means that the second click did not get through.
    EXPECT_EQ(journal.CountOf("Click PasteIntoImage1"), 1);
    Click(document, "Print1");
    EXPECT_EQ(journal.CountOf("Click Print1"), 1);
}

TEST_F(MainChildMenu, EditPixelsOpensTheEditorAtTheMouseAndStarAtlasTheAtlasOfTheImage) {
    struct : TImageCommands {
        void CropToRectangle(TVelmoDocument&, int, int, int, int) override {}
        void ScaleTransferFunction(TVelmoDocument&, double) override {}
        void EditPixels(TVelmoDocument& document, int x, int y) override {
            edited.push_back(document.NumberedName() + " " + std::to_string(x) + " " + std::to_string(y));
        }
        std::vector<std::string> edited;
    } commands;
    TVelmoDocument& document = Windowed();
    menu.Prepare(document, {3, 4});
    // Prepare must cope with missing image commands by hiding the item.
    EXPECT_FALSE(menu.Item("Editpixels1")->isVisible()) << "without the program's commands";
    DocumentServices().ImageCommands = &commands;
    Click(document, "Editpixels1");
    Click(document, "Staratlas1");
    // The commands object is local to the test, so the services must let go of it before it is
    // destroyed.
    DocumentServices().ImageCommands = nullptr;
    // Comparing the whole list proves that the editor was opened once, at the position handed to
    // Prepare.
    EXPECT_EQ(commands.edited, std::vector<std::string>{document.NumberedName() + " 3 4"});
    EXPECT_EQ(journal.CountOf("Click Starchartshow1"), 1);
    mainWindow.ItemsEnabled = false;
    menu.Prepare(document, {3, 4});
    // With the main window's items disabled the atlas item is hidden, whereas Print1 stays visible
    // and is disabled.
    EXPECT_FALSE(menu.Item("Staratlas1")->isVisible());
}

TEST_F(MainChildMenu, PrintIsEnabledExactlyWhenTheMainWindowsPrintIs) {
    TVelmoDocument& document = Windowed();
    // The second true checks that Prepare can enable the item again and does not just disable it.
    for (const bool enabled : {true, false, true}) {
        mainWindow.ItemsEnabled = enabled;
        menu.Prepare(document, {0, 0});
        EXPECT_EQ(menu.Item("Print1")->isEnabled(), enabled);
    }
}

TEST(PalettePreview, LinesRunFromEntryZeroAtTheBottomToEntry255AtTheTop) {
    const std::vector<TPalettePreviewLine> lines = PalettePreviewLines(20, 30);
    // Rows 25 up to 4 make 25 - 4 + 1 = 22 lines, which spread the entries 0 to 255 over 21 steps.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines.front().Y, 25);
    EXPECT_EQ(lines.front().Entry, 0);
    EXPECT_EQ(lines.back().Y, 4);
    EXPECT_EQ(lines.back().Entry, 255);
    EXPECT_EQ(lines[1].Entry, 12); // trunc(255 / 21)
    EXPECT_EQ(lines[0].X1, 4);
    EXPECT_EQ(lines[0].X2, 15);
    EXPECT_TRUE(PalettePreviewLines(7, 30).empty());
    // A height of 10 leaves rows 5 and 4, giving entries 0 and 255. A height of 9 would leave one
    // row, too few for both ends, and the list is empty.
    EXPECT_TRUE(PalettePreviewLines(20, 9).empty());
    EXPECT_EQ(PalettePreviewLines(8, 10).size(), 2u);
}

namespace {
struct PaletteFile : TWithApplication, ::testing::Test {
    QTemporaryDir folder;
    std::string Write(const char* name, const char* text) {
        const std::string path = QDir(folder.path()).filePath(name).toStdString();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is handed to a reader. The folder removes itself with the fixture.
        std::ofstream(path) << text;
        return path;
    }
};
} // namespace

TEST_F(PaletteFile, AnUnreadableFileIsRefusedWithItsMessageAndChangesNothing) {
    std::string caption, text;
    // Catches the warning instead of opening a box that would wait for a user. The handler writes
    // to local strings, so it is replaced before the test ends.
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& c, const std::string& t, int) {
        caption = c, text = t;
        return IDOK;
    });
    TQPalette palette;
    // A type other than the default makes it visible if a failed load had already changed the
    // palette.
    palette.SetType(3, 0);
    EXPECT_FALSE(LoadPaletteOrWarn(Write("bad.pal", "Palette\nnot a number\n"), palette));
    SetMessageBoxHandler(previous);
    EXPECT_EQ(caption, "Palette");
    EXPECT_EQ(text, "Incompatible file format");
    EXPECT_EQ(palette.GetType(), 3);
}

TEST_F(PaletteFile, ThePreviewPaintsTheFilesColoursAndClearsForABadFile) {
    TOpenPaletteDialog dialog;
    dialog.PaintBox()->resize(20, 30);
    // The file holds a name, the number of colours and then lines of entry, red, green and blue:
    // entry 0 is red and entry 255 blue.
    PalDlgSelectionChange(dialog, Write("red.pal", "Red\n2\n0 255 0 0\n255 0 0 255\n"));
    ASSERT_FALSE(dialog.Picture.isNull());
    // At 20 by 30 the preview puts entry 0 on row 25 and entry 255 on row 4. The mask drops the
    // alpha byte.
    EXPECT_EQ(dialog.Picture.pixel(5, 25) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(dialog.Picture.pixel(14, 4) & 0xFFFFFF, 0x0000FFu);
    PalDlgSelectionChange(dialog, Write("bad.pal", "Bad\n"));
    EXPECT_TRUE(dialog.Picture.isNull());
}

namespace {
struct MainChildCopy : TWithApplication, DocumentFixture, ::testing::Test {
    MainChildCopy() {
        TClipboardHandler system;
        // Keeps what would have gone to the system clipboard. The handler captures the fixture, so
        // the destructor has to put the previous one back.
        system.setBitmap = [this](const TBitmap& picture) {
            placed = picture;
            return true;
        };
        previous = SetClipboardHandler(system);
    }
    ~MainChildCopy() override {
        SetClipboardHandler(previous);
        // The image clipboard is shared by the whole program; making it small and resetting its id
        // keeps one test's copy from enabling Paste in another.
        ImageClipboard().SetImageSize(16, 16, false);
        ImageClipboard().SetId(0);
    }
    // A solved image whose pixel value is 100 x + y, with an OBJECT card.
    TVelmoDocument& Solved() {
        TVelmoDocument& document = Windowed(40, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) document.Image().SetPixel(x, y, static_cast<float>(100 * x + y));
        document.Image().WriteGeometry();
        SetFitsString(document.Image().Header(), "OBJECT", "M51", true);
        document.Image().AstroValid = document.Image().PhotoValid = true;
        // A single recognisable coefficient is enough to tell whether the solution was copied.
        document.Image().Solution[2] = 1e-5;
        return document;
    }
    TBitmap placed;
    TClipboardHandler previous;
};
} // namespace

TEST_F(MainChildCopy, ARectangleSelectionCopiesOnlyItWithTheHeaderButNoSolution) {
    TVelmoDocument& document = Solved();
    // Both ends belong to the selection: columns 5 to 14 and rows 3 to 10 give 10 by 8 pixels. The
    // corners hold 100 * 5 + 3 = 503 and 100 * 14 + 10 = 1410, which are also the copy's new
    // minimum and maximum.
    document.SetSelectionRect(5, 14, 3, 10);
    ToClipboard(document);
    const TQImage& clip = ImageClipboard();
    EXPECT_EQ(clip.Id(), 1);
    ASSERT_EQ(clip.GetWidth(), 10);
    ASSERT_EQ(clip.GetHeight(), 8);
    EXPECT_EQ(clip.GetLuminance(0, 0), 503);
    EXPECT_EQ(clip.GetLuminance(9, 7), 1410);
    EXPECT_EQ(clip.Minimum, 503);
    EXPECT_EQ(clip.Maximum, 1410);
    EXPECT_EQ(GetFitsString(clip.Header(), "OBJECT"), "M51");
    EXPECT_FALSE(clip.AstroValid);
    EXPECT_FALSE(clip.PhotoValid);
    EXPECT_EQ(placed.Width(), 10);
    EXPECT_EQ(placed.Height(), 8);
}

TEST_F(MainChildCopy, TheWholeImageTakesItsSolution) {
    TVelmoDocument& document = Solved();
    // With no selection set the copy covers the full 40 by 30 pixels.
    ToClipboard(document);
    const TQImage& clip = ImageClipboard();
    EXPECT_EQ(clip.GetWidth(), 40);
    EXPECT_TRUE(clip.AstroValid);
    EXPECT_TRUE(clip.PhotoValid);
    EXPECT_EQ(clip.Solution[2], 1e-5);
    EXPECT_EQ(placed.Width(), 40);
    EXPECT_EQ(placed.Height(), 30);
}

TEST_F(MainChildCopy, TheBitmapIsTheRenderingOfTheCopiedArea) {
    TVelmoDocument& document = Windowed(40, 30);
    document.Image().Fill(0);
    // The one white pixel lies at (6, 4); relative to the selection's corner (5, 3) that is (1, 1)
    // in the bitmap.
    document.Image().SetPixel(6, 4, 255);
    document.SetVisualization(0, 0, 255);
    document.SetSelectionRect(5, 14, 3, 10);
    ToClipboard(document);
    ASSERT_EQ(placed.Width(), 10);
    // Memory row 0 is the bottom row: image row 3.
    EXPECT_EQ(placed.GetPixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(placed.GetPixel(0, 0) & 0xFFFFFF, 0u);
}

TEST(NorthEastMark, NorthUpAndEastLeftOnTheCanvas) {
    // Canvas rows grow downwards: north at -90 degrees, east at 180 degrees.
    const TNorthEastMark mark = NorthEastMarkGeometry(-M_PI / 2, M_PI);
    // The arms are 14 pixels long: 34 - 14 = 20. Both text positions fit one rule, 22 pixels along
    // the arm and then 3 left and 5 up: north gives (31, 7), east (9, 29).
    EXPECT_EQ(mark.Origin, QPoint(34, 34));
    EXPECT_EQ(mark.NorthEnd, QPoint(34, 20));
    EXPECT_EQ(mark.EastEnd, QPoint(20, 34));
    EXPECT_EQ(mark.NorthText, QPoint(31, 7));
    EXPECT_EQ(mark.EastText, QPoint(9, 29));
}

TEST_F(MainChildMenu, MpcReportShowsOverAMeasuredStarAndReportsIt) {
    TVelmoDocument& document = Windowed();
    document.Stars().AddStar(10, 10, 0, 3, 1, 6);
    document.Stars().AddStar(30, 20, 0, 3, 1, 6);
    std::vector<int> reported;
    // The mouse is close to the second star here, so the missing callback is what hides the item.
    menu.Prepare(document, {31, 22});
    EXPECT_FALSE(menu.Item("MPCReport1")->isVisible()); // no MPC dialog installed
    DocumentServices().MpcObservation = [&reported](TVelmoDocument&, int star) { reported.push_back(star); };
    menu.Prepare(document, {20, 20});
    EXPECT_FALSE(menu.Item("MPCReport1")->isVisible());
    // Three pixels off in both directions still counts as over the star at (30, 20); the position
    // ten pixels away above does not. The star is reported by its index from zero, so 1.
    menu.Prepare(document, {33, 17});
    ASSERT_TRUE(menu.Item("MPCReport1")->isVisible());
    menu.Item("MPCReport1")->trigger();
    // The callback refers to a local vector and must not stay installed after the test.
    DocumentServices().MpcObservation = nullptr;
    EXPECT_EQ(reported, std::vector<int>{1});
}
