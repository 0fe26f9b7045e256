// The floating windows that stay on top: kept with the main window and placed on the screen.
#include "views/controls/ToolWindows.h"

#include "tests/views/controls/TestApplication.h"

#include <QDialog>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct ToolWindows : TWithApplication, ::testing::Test {
    QWidget main;
    QWidget atlas{&main, kToolWindowFlags};
    QWidget closed{&main, kToolWindowFlags};
    QWidget panel{&main, kToolWindowFlags};
    QWidget panelsWheel{&panel, kToolWindowFlags}; // a plug-in's window under its panel
    QWidget notOnTop{&main, Qt::Window};
    QWidget otherProgramsTool{nullptr, kToolWindowFlags};
    ToolWindows() {
        ToolWindowsFollowMain(main);
        for (QWidget* window : {&main, &atlas, &panel, &panelsWheel, &notOnTop, &otherProgramsTool}) window->show();
    }
};

TEST_F(ToolWindows, MinimisingTheMainWindowHidesItsToolWindowsUntilItIsRestored) {
    main.showMinimized();
    EXPECT_FALSE(atlas.isVisible());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panelsWheel.isVisible());
    EXPECT_TRUE(notOnTop.isVisible());
    EXPECT_TRUE(otherProgramsTool.isVisible());
    main.showNormal();
    EXPECT_TRUE(atlas.isVisible());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panelsWheel.isVisible());
    EXPECT_FALSE(closed.isVisible()) << "a window that was not shown stays hidden";
}

TEST_F(ToolWindows, AWindowClosedWhileTheMainWindowIsMinimisedIsForgotten) {
    main.showMinimized();
    {
        QWidget brief(&main, kToolWindowFlags);
        brief.show();
        main.showNormal();
        main.showMinimized();
    }
    main.showNormal();
    EXPECT_TRUE(atlas.isVisible());
}

TEST_F(ToolWindows, AModalDialogIsNotHiddenWithTheMainWindow) {
    QDialog dialog(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    dialog.setModal(true);
    dialog.show();
    main.showMinimized();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(atlas.isVisible());
}

// The frame a form not yet on the screen is given room for.
QRect ExpectedFrame(const QWidget& form) { return form.geometry().adjusted(-4, -30, 4, 4); }

struct FitOnScreen : TWithApplication, ::testing::Test {
    QWidget form;
};

TEST_F(FitOnScreen, BringsTheWholeFrameOrItsCornerOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QRect place;
        QPoint frameCorner; // expected top-left of the frame
    };
    const Case cases[] = {
        {{100, 100, 200, 100}, {96, 70}},
        {{area.right() - 50, area.bottom() - 20, 200, 100}, {area.right() + 1 - 208, area.bottom() + 1 - 134}},
        {{-300, -300, 200, 100}, area.topLeft()},
        // Larger than the screen: its caption's corner comes to the screen's.
        {{area.width() / 2, area.height() / 2, area.width() + 200, area.height() + 200}, area.topLeft()},
    };
    for (const Case& c : cases) {
        form.setGeometry(c.place);
        FitFormOnScreen(form);
        EXPECT_EQ(ExpectedFrame(form).topLeft(), c.frameCorner) << c.place.x() << "," << c.place.y();
    }
}

TEST_F(FitOnScreen, WidensANarrowFormForItsCaptionUnlessItsWidthIsFixed) {
    form.setWindowTitle("Telescope Simulator");
    form.setGeometry(100, 100, 40, 40);
    FitFormOnScreen(form);
    EXPECT_GT(form.width(), form.fontMetrics().horizontalAdvance(form.windowTitle()));
    QWidget fixed;
    fixed.setWindowTitle("Telescope Simulator");
    fixed.setFixedSize(40, 40);
    FitFormOnScreen(fixed);
    EXPECT_EQ(fixed.width(), 40);
}

TEST_F(FitOnScreen, AShownWindowPlacedPastTheEdgesComesInsideWithItsFrame) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    KeepOnScreenWhenShown(form);
    for (const QPoint& at : {QPoint(area.right() - 20, area.bottom() - 10), QPoint(-400, -300)}) {
        form.hide();
        form.setGeometry(QRect(at, QSize(300, 200)));
        form.show();
        EXPECT_TRUE(WaitFor([&] { return area.contains(form.frameGeometry()); }))
            << at.x() << "," << at.y() << ": frame at " << form.frameGeometry().x() << "," << form.frameGeometry().y();
    }
}

} // namespace
