// F1 opens the page of the focused window, wherever the focus is inside it, before the main
// window's own F1 (the start page) can take the key; windows without a page leave it to that.
#include "views/controls/HelpKey.h"
#include "tests/views/controls/TestApplication.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace {
struct HelpKey : ::testing::Test, TWithApplication {
    HelpKey() {
        InstallHelpKey([this](int context) { opened.push_back(context); });
        auto* startPage = new QAction(&main);
        startPage->setShortcut(Qt::Key_F1);
        QObject::connect(startPage, &QAction::triggered, [this] { opened.push_back(0); });
        main.addAction(startPage);
        main.show();
    }
    ~HelpKey() override { RemoveHelpKey(); }

    // F1 on the widget, once its window is the active one.
    void PressF1(QWidget& window, QWidget& focus) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        focus.setFocus();
        QTest::keyClick(&focus, Qt::Key_F1);
    }

    QMainWindow main;
    std::vector<int> opened;
};
} // namespace

TEST_F(HelpKey, TheFocusedWindowsPageOpensFromAnyOfItsControls) {
    QWidget tool(&main, Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* edit = new QLineEdit(&tool);
    (new QVBoxLayout(&tool))->addWidget(edit);
    SetHelpContext(tool, 714);
    PressF1(tool, *edit);
    EXPECT_EQ(opened, std::vector<int>{714});

    // A dialog without a page of its own does not answer with its owner's.
    opened.clear();
    QDialog plain(&tool);
    auto* field = new QLineEdit(&plain);
    (new QVBoxLayout(&plain))->addWidget(field);
    EXPECT_EQ(HelpContextOf(field), 0);
    SetHelpContext(plain, 702);
    PressF1(plain, *field);
    EXPECT_EQ(opened, std::vector<int>{702});

    // A part of a window can carry a page of its own.
    auto* part = new QWidget(&tool);
    SetHelpContext(*part, 3020);
    EXPECT_EQ(HelpContextOf(new QLineEdit(part)), 3020);
}

TEST_F(HelpKey, WithoutAPageTheMainWindowsF1Answers) {
    auto* edit = new QLineEdit(&main);
    main.setCentralWidget(edit);
    PressF1(main, *edit);
    EXPECT_EQ(opened, std::vector<int>{0});
}
