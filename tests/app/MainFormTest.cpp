// The main window frame: its menus and toolbars, status texts, window list, language and settings.
#include "app/mainwindow/fMain.h"
#include "app/fSplash.h"
#include "app/uProgramLook.h"
#include "app/uSingleInstance.h"
#include "app/mainwindow/uMenuTable.h"
#include "app/commands/uQZMaster.h"
#include "core/LibFolders.h"
#include "core/LibLog.h"
#include "core/LibUiHooks.h"
#include "core/uRegistr.h"
#include "core/uVelmorix.h"
#include "tests/app/AppTestSupport.h"
#include "views/controls/QArrow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QPushButton>
#include <QPointer>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Takes the addresses the desktop would open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls this by its name, "Open", through the meta-object, so it must stay a
    // slot taking a QUrl. Renaming it means changing the setUrlHandler calls too. Q_OBJECT in a
    // source file is also why the .moc file is included at the end.
    void Open(const QUrl& url) { opened << url.toString(); }

public:
    // Whole addresses in the order they were asked for, so tests can check order and number
    // together.
    QStringList opened;
};

// home comes first, so it is set up before commands and any window a test makes, and is torn down
// after them.
struct MainFormTest : ::testing::Test {
    TAppHome home;
    TQZMaster commands;
};

// Returns the captions with their ampersands and in bar order, so a changed accelerator fails the
// comparison as well as a moved menu.
QStringList TopCaptions(TMainForm& main) {
    QStringList captions;
    for (QAction* a : main.menuBar()->actions()) captions << a->text();
    return captions;
}

} // namespace

TEST_F(MainFormTest, EveryItemExistsAndOnlyBuiltCommandsAreOn) {
    TMainForm main(TInstanceState::First);
    EXPECT_EQ(TopCaptions(main), (QStringList{"&File", "&Edit", "&View", "&Image", "Fi&lters", "&Arithmetic",
                                              "&Color", "&Mask", "&Tools", "&Plug-in", "&Window", "&Help"}));
    EXPECT_FALSE(main.isEnabled()); // until the splash lets it go
    for (const char* off : {"Save16bit1", "Undo1", "Copy1", "Gauss1", "Findstars1",
                            "Grid1", "ZoomPlus", "MPCReport1"}) {
        // An assertion rather than an expectation, because the next line would follow a null
        // pointer if the name were missing.
        ASSERT_NE(main.Item(off), nullptr) << off;
        EXPECT_FALSE(main.Item(off)->isEnabled()) << off;
    }
    for (const char* on : {"Open1", "New1", "Exit1", "NightView1", "About1", "ToolbarMain1", "ToolbarStatus1", "English1",
                        "CCDCamera1", "Guide1", "Keyw1", "WebSite1", "WebSiteMirror1"})
        EXPECT_TRUE(main.Item(on)->isEnabled()) << on;
    // Window arrangements and these commands need an image window.
    const char* const needImage[] = {"WindowCascadeItem", "PrinterSetup1", "Point1", "EditPixels1", "Alignall1",
                                     "Convolution1", "MaximumEntropy1", "Wiener1", "AperturePhotometry1"};
    for (const char* name : needImage) EXPECT_FALSE(main.Item(name)->isEnabled()) << name;
    // A plain widget is enough, as the items depend on a window being in the area. It is added
    // directly, so the test asks for the menu update itself.
    main.Area()->addSubWindow(new QWidget)->show();
    main.UpdateAnyimageMenus();
    for (const char* name : needImage) EXPECT_TRUE(main.Item(name)->isEnabled()) << name;
    EXPECT_EQ(main.Item("Open1")->shortcut(), QKeySequence("Ctrl+O"));
    // The program's F9 and the usual keys all undo; Ctrl+Y stays the formula's.
    EXPECT_EQ(main.Item("Undo1")->shortcuts(), (QList<QKeySequence>{QKeySequence("F9"), QKeySequence("Ctrl+Z"), QKeySequence("Ctrl+Shift+Z")}));
    EXPECT_EQ(main.Item("Formula1")->shortcut(), QKeySequence("Ctrl+Y"));
    // The number an item stands for travels in its action's data and may be negative, so one item
    // of each sign is checked.
    EXPECT_EQ(main.Item("N16001")->data().toInt(), 7);
    EXPECT_EQ(main.Item("N121")->data().toInt(), -5);
    // The item is hidden rather than left out: Item() still finds it.
    EXPECT_FALSE(main.Item("BatchSaveStars1")->isVisible());
}

TEST_F(MainFormTest, ToolbarsMirrorTheirMenuItemsWithShortCaptions) {
    TMainForm main(TInstanceState::First);
    int buttons = 0;
    // Separators are actions too and must not be counted as buttons.
    for (QAction* a : main.TBTBMain()->actions()) buttons += a->isSeparator() ? 0 : 1;
    EXPECT_EQ(buttons, 27);
    // This compares pointers: bar and menu share one action, so enabling or checking it shows in
    // both places. The caption can still differ, since a bar uses iconText and a menu uses text.
    EXPECT_TRUE(main.TBTBMain()->actions().contains(main.Item("PasteAsNew1")));
    EXPECT_EQ(main.Item("PasteAsNew1")->iconText(), "Paste");
    EXPECT_EQ(main.Item("BinPixel15")->iconText(), "Binning 1.5 x 1.5");
    EXPECT_EQ(main.Item("Annotate1")->iconText(), "Create annotation");
    // Every menu caption of more than one character got an accelerator; Help keeps its own.
    for (QMenu* menu : main.findChildren<QMenu*>()) {
        if (menu->objectName() == "Help1") continue;
        for (QAction* a : menu->actions()) {
            // Separators have no caption, and one of a single character is left without an
            // accelerator.
            if (a->isSeparator() || a->text().size() <= 1) continue;
            EXPECT_TRUE(a->text().contains('&')) << a->text().toStdString();
        }
    }
}

// Buttons with a picture show it from the icon theme, keeping their text as the tool tip; the
// bars then fit a window 1280 pixels wide.
TEST_F(MainFormTest, ToolbarButtonsShowThemePicturesAndTheBarsFitTheWindow) {
    TMainForm main(TInstanceState::First);
    main.resize(1280, 800);
    main.show();
    int pictures = 0;
    // Each button is read beside the menu item it was made for, as the bar lists them.
    const std::pair<QToolBar*, std::span<const char* const>> bars[] = {
        {main.TBTBMain(), MainToolbarItems()}, {main.TBTBSecond(), SecondToolbarItems()},
        {main.TBTBThird(), ThirdToolbarItems()}};
    for (const auto& [bar, names] : bars) {
        const QList<QAction*> actions = bar->actions();
        // The names are read below with the index of the action, so a difference in length has to
        // stop the test here.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(names.size())) << bar->objectName().toStdString();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            QAction* a = actions[i];
            // "|" in the name table stands for a separator, and it must sit at the same position
            // as the separator in the bar.
            EXPECT_EQ(a->isSeparator(), std::string_view(names[i]) == "|") << names[i];
            if (a->isSeparator()) continue;
            EXPECT_EQ(a->toolTip(), a->iconText());
            // Every button shows a picture: a theme one, or a drawn one of a few characters.
            EXPECT_NE(ToolbarIconName(names[i]) == nullptr, ToolbarIconText(names[i]) == nullptr) << names[i];
            EXPECT_FALSE(a->icon().isNull()) << names[i];
            if (!a->icon().isNull()) {
                // An icon can be non-null and still have nothing to draw, so a 16 pixel picture is
                // actually asked for.
                EXPECT_FALSE(a->icon().pixmap(16).isNull()) << names[i];
                ++pictures;
            }
        }
        // The size hint is the width the bar needs for its contents, not the width the window
        // happened to give it.
        EXPECT_LE(bar->sizeHint().width(), 1280) << bar->objectName().toStdString();
    }
    EXPECT_GE(pictures, 40);
    EXPECT_EQ(main.Item("ZoomPlus")->toolTip(), "Zoom +");
}

// The "Free" profile button switches the free-profile mouse mode and shows its check; its menu item
// keeps profiling the drawn line and carries no check. The button follows the item's enabled state.
TEST_F(MainFormTest, FreeProfileButtonSwitchesTheMouseModeWhileTheItemProfiles) {
    TMainForm main(TInstanceState::First);
    QAction* button = main.FreeProfileButton();
    QAction* item = main.Item("ProfileFree1");
    ASSERT_NE(button, nullptr);
    // Button and item have to be two actions: a shared one would carry the check into the menu and
    // give both the same effect.
    EXPECT_NE(button, item);
    EXPECT_TRUE(main.TBTBThird()->actions().contains(button));
    EXPECT_FALSE(main.TBTBThird()->actions().contains(item));
    EXPECT_EQ(button->iconText(), "Profile");
    // The state is changed on the menu item alone; the button has to follow in both directions.
    item->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    item->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    // The sequence below rests on starting from mode 0. The button then takes 0 to 1, 3 to 1, and
    // 1 back to 0, so it returns to 0 only when its own mode is the current one.
    ASSERT_EQ(Options().Run.EditMode, 0);
    button->trigger();
    EXPECT_EQ(Options().Run.EditMode, 1);
    EXPECT_TRUE(button->isChecked());
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(main.Item("MaskCreate1")->isChecked());
    // The mode changes without a click on either item, and the checks still have to move from one
    // to the other.
    SetMouseMode(3);
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(main.Item("MaskCreate1")->isChecked());
    button->trigger();
    EXPECT_EQ(Options().Run.EditMode, 1);
    button->trigger();
    EXPECT_EQ(Options().Run.EditMode, 0);
    EXPECT_FALSE(button->isChecked());
}

// One icon of the program's own on every window, and titles as the program sets them: no
// application name appended by the toolkit.
TEST_F(MainFormTest, ProgramIconAndTitlesAsTheProgramWritesThem) {
    // The application name belongs to the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QString previous = QCoreApplication::applicationName();
    InstallProgramLook();
    EXPECT_EQ(QCoreApplication::applicationName(), "velmorix");
    const QImage icon = QApplication::windowIcon().pixmap(32).toImage();
    ASSERT_FALSE(icon.isNull());
    // Alpha runs from 0 to 255, so the centre pixel has to be nearly opaque.
    EXPECT_GT(qAlpha(icon.pixel(16, 16)), 200); // drawn, not a default placeholder
    TMainForm main(TInstanceState::First);
    EXPECT_EQ(main.windowTitle(), "Tavro Velmorix 6.0");
    // Equal cache keys mean the same icon, not just one that looks alike.
    EXPECT_EQ(main.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    // With no display name set, the toolkit adds nothing to the titles.
    QCoreApplication::setApplicationName("probe");
    // Qt falls back to the application name when no display name is set. Getting "probe" back
    // therefore proves that none was set; a display name set anywhere would come back instead.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
    QCoreApplication::setApplicationName(previous);
}

// The splash shows the program: its picture, name and version, not an empty box.
TEST_F(MainFormTest, SplashShowsTheProgramsNameAndVersion) {
    // Declared before the splash that receives it, so the lock is destroyed after it.
    TInstanceLock lock;
    TFormSplash splash({}, lock);
    // grab() renders the widget into a pixmap without it having to be shown first.
    const QImage picture = splash.grab().toImage();
    ASSERT_EQ(picture.size(), QSize(439, 330));
    const QColor box = QApplication::palette().color(QPalette::Window);
    EXPECT_NE(picture.pixelColor(5, 5), box);
    // Counts pixels lighter than 200 of 255 over the full width, from row top up to but not
    // including bottom. Rows 150 to 199 hold 50 x 439 = 21,950 pixels, so 300 is a little over one
    // in a hundred: enough to prove lettering without depending on the font.
    auto lightPixels = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < picture.width(); ++x) count += picture.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        return count;
    };
    EXPECT_GT(lightPixels(150, 200), 300); // the name
    EXPECT_GT(lightPixels(200, 228), 100); // the version
    splash.close();
}

TEST_F(MainFormTest, CommandLineFilesOpenOnlyOnceTheSplashHasGone) {
    TInstanceLock lock;
    // A QPointer, because the splash may delete itself; it then reads as null instead of dangling.
    QPointer<TFormSplash> splash = new TFormSplash({}, lock);
    TMainForm main(TInstanceState::First);
    splash->Attach(&main);
    // The flag and the file names are set before show(), which is where the opening of named files
    // starts.
    main.StartedWithParameters = true;
    main.CommandLineFiles = {"/nonexistent/damaged.fit"};
    QStringList opened;
    // Starts as true, so the final check can pass only if the opener ran and found the splash
    // gone.
    bool splashShown = true;
    // A file that fails shows its box from the opener: the splash must be gone by then.
    main.SetHandOverOpener([&](const QStringList& names) {
        opened << names;
        // The visibility is sampled at the moment of opening; afterwards it would say nothing
        // about the order. The null check covers a splash already deleted.
        splashShown = splash && splash->isVisible();
    });
    main.show();
    auto* ok = splash->findChild<QPushButton*>("ButOK");
    // click() has no effect on a disabled button, so the test switches it on itself instead of
    // depending on the splash's own timing.
    ok->setEnabled(true);
    ok->click();
    EXPECT_EQ(opened, QStringList{"/nonexistent/damaged.fit"});
    EXPECT_FALSE(splashShown);
    EXPECT_TRUE(main.isEnabled());
}

// Nothing waits on the splash's timer: named files open as soon as the main window has shown.
TEST_F(MainFormTest, CommandLineFilesOpenAsSoonAsTheMainWindowShows) {
    TInstanceLock lock;
    QPointer<TFormSplash> splash = new TFormSplash({}, lock);
    TMainForm main(TInstanceState::First);
    splash->Attach(&main);
    main.StartedWithParameters = true;
    main.CommandLineFiles = {"/data/m42.fit"};
    QStringList opened;
    // The opener is replaced, so the path is just recorded and no such file has to exist.
    main.SetHandOverOpener([&](const QStringList& names) { opened << names; });
    main.show();
    EXPECT_TRUE(opened.isEmpty()); // the window paints first
    // The opening waits in the event queue after show(), and this one pass has to deliver it.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QStringList{"/data/m42.fit"});
    // Zero ticks show that the opening did not come from the splash's timer.
    EXPECT_EQ(splash->Ticks(), 0);
    EXPECT_TRUE(main.isEnabled());
    // Deferred deletions are not certain to be carried out by processEvents(), so they are sent
    // explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

// Without files the splash stays its moment, but the main window takes keys from the start.
TEST_F(MainFormTest, WithoutFilesTheMainWindowTakesKeysWhileTheSplashShows) {
    TInstanceLock lock;
    QPointer<TFormSplash> splash = new TFormSplash({}, lock);
    TMainForm main(TInstanceState::First);
    splash->Attach(&main);
    main.show();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->Timer1()->isActive());
    // The timer's slot is called directly, so no real time passes. These are ticks 1 to 8, after
    // which the splash must still be up; the ninth call below takes it down.
    for (int tick = 1; tick < 9; ++tick) splash->Timer1Timer();
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->ButOK()->isVisible());
    splash->Timer1Timer();
    EXPECT_FALSE(splash->isVisible());
}

TEST_F(MainFormTest, ToolbarsSubmenuShowsAndHidesAndChecksFollow) {
    TMainForm main(TInstanceState::First);
    main.show();
    EXPECT_TRUE(main.Item("ToolbarMacro1")->isChecked());
    main.Item("ToolbarMacro1")->trigger();
    // isHidden() reports the bar's own state, whatever the state of its parents.
    EXPECT_TRUE(main.TBTBThird()->isHidden());
    EXPECT_FALSE(main.Item("ToolbarMacro1")->isChecked());
    // Now the other direction: the bar is shown without its menu item, and the check has to follow
    // the bar.
    main.TBTBThird()->show();
    EXPECT_TRUE(main.Item("ToolbarMacro1")->isChecked());
    main.Item("ToolbarStatus1")->trigger();
    EXPECT_TRUE(main.TBTWStatus()->isHidden());
    EXPECT_FALSE(main.Item("ToolbarStatus1")->isChecked());
}

TEST_F(MainFormTest, HintsReachBothLabelsAndStickyTextsHoldThreeSeconds) {
    TMainForm main(TInstanceState::First);
    int64_t now = 10000;
    // The clock reads the local variable by reference, so the test moves time by changing now and
    // never has to wait.
    main.StatusClock = [&now] { return now; };
    QStatusTipEvent hint("Opens an image");
    QCoreApplication::sendEvent(&main, &hint);
    EXPECT_EQ(main.LabInfo1()->text(), "Opens an image");
    EXPECT_EQ(main.LabInfo2()->text(), "Press F1 for help");
    // Shown at 10000 as a sticky text. The hint at 12000 comes after 2 seconds and is dropped; the
    // one at 13500 comes after 3.5 seconds, past the hold, and replaces it.
    main.ShowStatusMessage("Images are not the same size", 1, true);
    now += 2000;
    QStatusTipEvent early("Early hint");
    QCoreApplication::sendEvent(&main, &early);
    EXPECT_EQ(main.LabInfo1()->text(), "Images are not the same size");
    now += 1500;
    QStatusTipEvent late("Late hint");
    QCoreApplication::sendEvent(&main, &late);
    EXPECT_EQ(main.LabInfo1()->text(), "Late hint");
}

TEST_F(MainFormTest, WindowMenuListsEveryImageWindow) {
    TFakeDocumentLink link;
    TMainForm main(TInstanceState::First);
    main.setEnabled(true);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Created at full size, because pointers to the elements are handed to the link; growing the
    // vector later could move them.
    std::vector<TFakeDocument> docs(9);
    for (int i = 0; i < 9; ++i) {
        docs[i].number = i + 1;
        docs[i].name = "img" + std::to_string(i) + ".fit";
        // The area takes over the subwindow and its widget, so the document just keeps a pointer
        // to it.
        docs[i].imageWindow = main.Area()->addSubWindow(new QWidget);
        docs[i].imageWindow->show();
        link.documents.push_back(&docs[i]);
        main.AddWindowMenuItem(TFakeDocumentLink::Handle(docs[i]));
    }
    // The ninth (a stack of the other eight, say) is listed too.
    EXPECT_EQ(main.Menu("Window1")->actions().size(), 21);
    ASSERT_NE(main.FindWindowMenuItem(TFakeDocumentLink::Handle(docs[8])), nullptr);
    EXPECT_EQ(main.FindWindowMenuItem(TFakeDocumentLink::Handle(docs[8]))->text(), "#9 img8.fit");
    QAction* second = main.FindWindowMenuItem(TFakeDocumentLink::Handle(docs[1]));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "#2 img1.fit");
    docs[1].name = "renamed.fit";
    main.UpdateWindowMenuItem(TFakeDocumentLink::Handle(docs[1]));
    // The same action is relabelled, not replaced, so the pointer fetched before the renaming is
    // still good.
    EXPECT_EQ(second->text(), "#2 renamed.fit");
    second->trigger();
    EXPECT_EQ(main.Area()->currentSubWindow(), docs[1].imageWindow);
    main.RemoveWindowMenuItem(TFakeDocumentLink::Handle(docs[0]));
    // Looking up a removed document gives null rather than a stale action.
    EXPECT_EQ(main.FindWindowMenuItem(TFakeDocumentLink::Handle(docs[0])), nullptr);
    EXPECT_EQ(main.Menu("Window1")->actions().size(), 20);
}

TEST_F(MainFormTest, LanguageItemsAndTheChoiceForTheNextStart) {
    std::filesystem::create_directories(home.program + "Language");
    // The files are written before Initialize() and before the window is made, since the language
    // menu has to reflect them.
    TTempHome::WriteBytes(home.program + "Language/QLng6_DE.ini", "Open=Öffnen\n");
    TTempHome::WriteBytes(home.program + "Language/QLng6_QQ.ini", "Open=Q\n");
    Options().Initialize();
    TMainForm main(TInstanceState::First);
    QStringList captions;
    for (QAction* a : main.Menu("File1/Language")->actions()) captions << a->text();
    // English is listed although the test writes no file for it. The code DE gets its proper name,
    // while QQ appears as "Extra".
    EXPECT_EQ(captions, (QStringList{"&English", "&Deutsch", "&Extra"}));
    QAction* german = main.Menu("File1/Language")->actions()[1];
    EXPECT_EQ(german->statusTip(), "DE - Deutsch");
    german->trigger();
    ASSERT_FALSE(home.messages.empty());
    EXPECT_EQ(home.messages.back(), "New language (next session) : DE - Deutsch");
    TRegyData registry;
    // Read back from the stored settings, because the choice takes effect at the next start and
    // nothing in this window shows it.
    ReadRegySettings(registry);
    EXPECT_EQ(registry.Language, "DE");
}

TEST_F(MainFormTest, NightViewAppliesTheReddishSetAndComesBack) {
    TMainForm main(TInstanceState::First);
    const QColor face = QApplication::palette().color(QPalette::Button);
    // As the menu item and its key do it.
    main.Item("NightView1")->trigger();
    EXPECT_TRUE(main.Item("NightView1")->isChecked());
    const QColor red = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(red.red(), face.red());
    // Red is kept and green is cut to a quarter in whole numbers: a green of 240 becomes 60, and
    // 239 becomes 59.
    EXPECT_EQ(red.green(), face.green() / 4);
    main.Item("NightView1")->trigger();
    EXPECT_FALSE(main.Item("NightView1")->isChecked());
    // The exact colour has to return. Undoing the quarter by multiplying could not guarantee that:
    // 59 x 4 is 236, not 239.
    EXPECT_EQ(QApplication::palette().color(QPalette::Button), face);
    // Called directly it switches as well.
    main.NightView1Click(true);
    EXPECT_TRUE(main.Item("NightView1")->isChecked());
    EXPECT_NE(QApplication::palette().color(QPalette::Button), face);
    // The argument is not the wanted state: a second call with true switches night view off again.
    main.NightView1Click(true);
    EXPECT_EQ(QApplication::palette().color(QPalette::Button), face);
}

TEST_F(MainFormTest, ClosingSavesBoundsOptionsAndLayout) {
    {
        // The inner block destroys the first window before the settings are read and the second
        // window is made.
        TMainForm main(TInstanceState::First);
        main.setGeometry(40, 50, 800, 600);
        main.show();
        main.close();
    }
    TRegyData registry;
    ReadRegySettings(registry);
    EXPECT_EQ(registry.WindowW, 800);
    EXPECT_EQ(registry.WindowH, 600);
    EXPECT_TRUE(std::filesystem::exists(home.DataFolder() + "VelmorixCfgU.ini"));
    // The layout is only checked for being there; the next test shows that it restores the bars.
    EXPECT_NE(LoadRegistry().ReadString("Toolbars", "Layout", ""), "");
    // A second program without files opens 36 pixels further.
    TMainForm second(TInstanceState::Second);
    EXPECT_EQ(second.geometry().width(), 800);
    // Compared with the stored position and not with 40, so the check holds even if the window
    // system placed the first window elsewhere.
    EXPECT_EQ(second.x(), registry.WindowX + 36);
}

// The tool bars as the user left them: one hidden through its menu item, one moved to the left.
TEST_F(MainFormTest, TheToolBarsComeBackAsTheUserLeftThem) {
    {
        TMainForm main(TInstanceState::First);
        main.show();
        auto* filters = main.findChild<QToolBar*>("TBTBSecond");
        auto* macro = main.findChild<QToolBar*>("TBTBThird");
        ASSERT_TRUE(filters != nullptr && macro != nullptr);
        // isVisibleTo() looks at the bar relative to the main window, so the answer does not
        // depend on the window itself being on screen.
        ASSERT_TRUE(filters->isVisibleTo(&main));
        main.Item("ToolbarFilters1")->trigger();
        ASSERT_FALSE(filters->isVisibleTo(&main));
        // The bar already belongs to the window, so adding it again moves it to the left area
        // instead of making a second one.
        main.addToolBar(Qt::LeftToolBarArea, macro);
        main.close();
    }
    TMainForm main(TInstanceState::First);
    main.show();
    EXPECT_FALSE(main.findChild<QToolBar*>("TBTBSecond")->isVisibleTo(&main));
    EXPECT_FALSE(main.Item("ToolbarFilters1")->isChecked());
    EXPECT_TRUE(main.findChild<QToolBar*>("TBTBMain")->isVisibleTo(&main));
    EXPECT_EQ(main.toolBarArea(main.findChild<QToolBar*>("TBTBThird")), Qt::LeftToolBarArea);
    // The main bar was not touched, so it has to come back at the top; this guards against a
    // restore that moves every bar.
    EXPECT_EQ(main.toolBarArea(main.findChild<QToolBar*>("TBTBMain")), Qt::TopToolBarArea);
}

TEST_F(MainFormTest, AMaximisedWindowReopensMaximisedWithItsRestoreBoundsSetBeforeItShows) {
    TRegyData registry;
    // Reading first keeps the other stored values as they are when the record is written back.
    ReadRegySettings(registry);
    // A stored size of 9 by 9 is the mark for a maximised window, not a size to be used.
    registry.WindowW = registry.WindowH = 9;
    WriteRegySettings(registry, ProgramFolder());
    TMainForm main(TInstanceState::First);
    const QRect restore = MaximisedRestoreBounds(main.screen()->geometry());
    // Both checks come before show(): the window must already be maximised and know the bounds it
    // returns to.
    EXPECT_TRUE(main.isMaximized());
    EXPECT_EQ(main.normalGeometry(), restore);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The contents take the maximised frame, not the bounds it returns to.
    EXPECT_GT(main.centralWidget()->width(), restore.width());
    EXPECT_TRUE(main.isMaximized());
}

TEST_F(MainFormTest, TheHelpItemsOpenTheHelpContentsAndTheWebSites) {
    TMainForm main(TInstanceState::First);
    std::vector<int> contexts;
    const THelpHandler previous = SetHelpHandler([&](int context) { contexts.push_back(context); });
    TUrlCatcher desktop;
    // While this is set, https addresses go to the catcher's slot and no browser is started.
    QDesktopServices::setUrlHandler("https", &desktop, "Open");
    for (const char* item : {"Guide1", "Keyw1", "WebSite1", "WebSiteMirror1"}) main.Item(item)->trigger();
    // The handler is taken away before desktop goes out of scope and before any check can end the
    // test, so no later test reaches a dead object.
    QDesktopServices::unsetUrlHandler("https");
    SetHelpHandler(previous);
    // Guide and keywords both open the help at context 0, and neither web site item adds a call
    // here.
    EXPECT_EQ(contexts, (std::vector<int>{0, 0}));
    EXPECT_EQ(desktop.opened, (QStringList{"https://www.velmorix.org/", "https://mirror.velmorix.org/"}));
}

TEST_F(MainFormTest, TheLogFolderItemOpensTheRunsStateFolder) {
    TMainForm main(TInstanceState::First);
    TUrlCatcher desktop;
    // A folder is opened as a file address, so this scheme is caught here and no file manager
    // starts.
    QDesktopServices::setUrlHandler("file", &desktop, "Open");
    main.Item("OpenLogFolder1")->trigger();
    QDesktopServices::unsetUrlHandler("file");
    // Stops the test if nothing was opened, because the next line reads element 0.
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(QString::fromStdString(LogFolder())).toString());
    EXPECT_TRUE(std::filesystem::is_directory(LogFolder())) << "made for the file manager to show";
    EXPECT_EQ(LogFolder(), home.home + ".local/state/velmorix/");
}

TEST_F(MainFormTest, TheWebSiteItemSaysSoWhenNoBrowserIsFound) {
    TMainForm main(TInstanceState::First);
    std::vector<std::string> boxes;
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& caption, const std::string& text, int) {
        boxes.push_back(caption + "|" + text);
        // Answers the box at once, so no modal window waits for a user.
        return IDOK;
    });
    // No program to find: the desktop has no browser to start.
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER"), fallback = qgetenv("DEFAULT_BROWSER");
    qputenv("PATH", "/nonexistent");
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    main.Item("WebSite1")->trigger();
    qputenv("PATH", path);
    if (!browser.isEmpty()) qputenv("BROWSER", browser);
    if (!fallback.isEmpty()) qputenv("DEFAULT_BROWSER", fallback);
    SetMessageBoxHandler(previous);
    // The whole list is compared, so a second box would fail as well. The text has to name the
    // address, so that the user can still open it by hand.
    EXPECT_EQ(boxes, std::vector<std::string>{"Web site|No web browser was found to open https://www.velmorix.org/"});
}

#include "MainFormTest.moc"
