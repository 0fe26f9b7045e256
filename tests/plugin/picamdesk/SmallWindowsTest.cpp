// The folder dialog and the pause window of the plug-in.
#include "plugin/picamdesk/panel/uFormDir.h"
#include "plugin/picamdesk/panel/uFormPause.h"
#include "core/LibUiHooks.h"
#include "tests/core/TempHome.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/controls/TestApplication.h"
#include "views/controls/DirCompo.h"
#include "views/controls/FCGauge.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

struct FormDirTest : TWithApplication, ::testing::Test {
    TTempHome home;
    QString root = QString::fromStdString(home.root + "data");
    TFormDir form;
    FormDirTest() {
        QDir().mkpath(root + "/lights");
        form.DirList->SetDirectory(root);
    }
    QColor EditColour() const { return form.PathEdit->palette().color(QPalette::Text); }
};

TEST_F(FormDirTest, TheListsFolderShowsInBlackAndTypingTurnsItRed) {
    EXPECT_EQ(form.windowTitle(), "Directory:");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form.CreateButton->toolTip(), "Create directory");
    EXPECT_EQ(form.PathEdit->text(), root);
    EXPECT_EQ(EditColour(), QColor(Qt::black));
    EXPECT_FALSE(form.CreateButton->isEnabled());
    form.PathEdit->end(false);
    QTest::keyClicks(form.PathEdit, "/x");
    EXPECT_EQ(EditColour(), QColor(Qt::red));
    EXPECT_TRUE(form.CreateButton->isEnabled());
    form.DirList->SetDirectory(root + "/lights");
    EXPECT_EQ(form.PathEdit->text(), root + "/lights");
    EXPECT_EQ(EditColour(), QColor(Qt::black));
    EXPECT_FALSE(form.CreateButton->isEnabled());
}

TEST_F(FormDirTest, CreateMakesTheTypedFolderAndMovesTheListThere) {
    const QString made = root + "/night/one";
    form.PathEdit->clear();
    QTest::keyClicks(form.PathEdit, made);
    form.CreateButton->click();
    EXPECT_TRUE(QDir(made).exists());
    EXPECT_EQ(form.DirList->Directory(), made);
    EXPECT_EQ(form.PathEdit->text(), made);
    EXPECT_FALSE(form.CreateButton->isEnabled());
}

TEST_F(FormDirTest, AFolderThatCannotBeMadeLeavesTheListWhereItWas) {
    const QString file = root + "/plain";
    QFile(file).open(QIODevice::WriteOnly);
    form.PathEdit->clear();
    QTest::keyClicks(form.PathEdit, file + "/below");
    form.CreateFolder();
    EXPECT_EQ(form.DirList->Directory(), root);
    EXPECT_EQ(form.PathEdit->text(), root);
    EXPECT_EQ(EditColour(), QColor(Qt::black));
}

TEST_F(FormDirTest, OkTakesATypedFolderAndRefusesOneThatDoesNotExist) {
    std::vector<std::string> messages;
    const TMessageBoxHandler previous = SetMessageBoxHandler([&](const std::string&, const std::string& text, int) {
        messages.push_back(text);
        return 1;
    });
    form.show();
    form.PathEdit->clear();
    QTest::keyClicks(form.PathEdit, root + "/nowhere");
    form.OkButton->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"" + root.toStdString() + "/nowhere\" does not exist"), std::string::npos) << messages[0];
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.DirList->Directory(), root);
    form.PathEdit->clear();
    QTest::keyClicks(form.PathEdit, root + "/lights");
    QTest::keyClick(form.PathEdit, Qt::Key_Return); // the default button
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.DirList->Directory(), root + "/lights");
    EXPECT_EQ(messages.size(), 1u);
    SetMessageBoxHandler(previous);
}

struct FormPauseTest : TWithApplication, ::testing::Test {
    TRecordingServices services;
    TFormPause pause;
    FormPauseTest() {
        SetDeskServices(&services);
        services.ticks = 0xFFFFFFFFu - 1000; // the pause runs across the wrap of the tick count
    }
    ~FormPauseTest() override { SetDeskServices(nullptr); }
};

TEST_F(FormPauseTest, GaugeAndSecondsFollowTheClockAndTheWindowClosesAtTheEnd) {
    EXPECT_EQ(pause.windowTitle(), "Pause");
    EXPECT_EQ(pause.size(), QSize(352, 45));
    EXPECT_EQ(pause.SkipButton->text(), "SKIP");
    pause.Start(3);
    pause.show();
    EXPECT_EQ(pause.Gauge->MaxValue(), 30);
    EXPECT_EQ(pause.Gauge->Progress(), 0);
    EXPECT_TRUE(pause.SecondsLeft->text().isEmpty());
    EXPECT_TRUE(pause.Timer->isActive());
    EXPECT_EQ(pause.Timer->interval(), 500);
    services.Sleep(1250);
    pause.Tick();
    EXPECT_EQ(pause.Gauge->Progress(), 12);
    EXPECT_EQ(pause.SecondsLeft->text(), "1"); // 1.75 s left
    EXPECT_TRUE(pause.isVisible());
    services.Sleep(1750);
    pause.Tick();
    EXPECT_FALSE(pause.isVisible());
    EXPECT_FALSE(pause.Timer->isActive());
}

TEST_F(FormPauseTest, SkipEndsThePauseAtTheNextTick) {
    pause.Start(60);
    pause.show();
    services.Sleep(500);
    pause.SkipButton->click();
    EXPECT_TRUE(pause.isVisible());
    pause.Tick();
    EXPECT_FALSE(pause.isVisible());
}

TEST_F(FormPauseTest, AHiddenWindowIgnoresTheTimer) {
    pause.Start(1);
    services.Sleep(2000);
    pause.Tick();
    EXPECT_EQ(pause.Gauge->Progress(), 0);
    EXPECT_TRUE(pause.Timer->isActive());
}

} // namespace
