// Modal windows open on top while a window that stays on top is shown, and only then.
#include "views/controls/ModalsInFront.h"

#include "tests/views/controls/ModalProbe.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/QtUiHooks.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace {

// TWithApplication comes first among the bases, so the application exists before the widgets and
// the install. The tool window is a child of main but declared after it, so it is destroyed first
// and main does not delete it.
struct ModalsInFront : TWithApplication, ::testing::Test {
    ModalsInFront() { InstallModalsInFront(); }
    ~ModalsInFront() override { RemoveModalsInFront(); }
    QWidget main;
    QWidget tool{&main, Qt::Tool | Qt::WindowStaysOnTopHint};
};

TEST_F(ModalsInFront, ADialogOpensOnTopOfAShownToolWindowAndLetsGoWhenClosed) {
    main.show();
    tool.show();
    QDialog dialog(&main);
    const TModalProbe probe = ProbeFirstModal([&] { dialog.exec(); });
    ASSERT_TRUE(probe.Shown);
    EXPECT_TRUE(probe.OnTop);
    EXPECT_TRUE(probe.HandleOnTop);
    EXPECT_EQ(probe.Owner, &main);
    // The probe read the flags while the dialog was shown; these read them after exec returned,
    // when widget and platform window must both have lost the flag.
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ModalsInFront, WithoutAToolWindowShownOrForAModelessWindowNothingChanges) {
    main.show();
    // The tool window exists but is hidden, and that does not count as shown.
    ASSERT_FALSE(StayOnTopWindowShown(nullptr));
    QDialog dialog(&main);
    EXPECT_FALSE(ProbeFirstModal([&] { dialog.exec(); }).OnTop);
    tool.show();
    QDialog modeless(&main);
    modeless.show();
    EXPECT_FALSE(modeless.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(ModalsInFront, AMessageBoxOfTheHooksIsOnTop) {
    main.show();
    tool.show();
    const TModalProbe probe = ProbeFirstModal([&] { QtMessageBox(&main, "Caption", "Text", 0); });
    ASSERT_TRUE(probe.Shown);
    EXPECT_TRUE(probe.OnTop);
    EXPECT_TRUE(probe.HandleOnTop);
}

TEST_F(ModalsInFront, OnlyTheFirstInstallWatches) {
    // The fixture has installed once already, so this call must add no second watcher. One removal
    // then ends the watching, and the fixture's destructor removes again with nothing left.
    InstallModalsInFront();
    EXPECT_EQ(qApp->findChildren<QObject*>("ModalsInFront", Qt::FindDirectChildrenOnly).size(), 1);
    RemoveModalsInFront();
    EXPECT_TRUE(qApp->findChildren<QObject*>("ModalsInFront", Qt::FindDirectChildrenOnly).isEmpty());
    main.show();
    tool.show();
    QDialog dialog(&main);
    EXPECT_FALSE(ProbeFirstModal([&] { dialog.exec(); }).OnTop);
}

} // namespace
