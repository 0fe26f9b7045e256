// Placement and looks of the plug-in's windows and controls, and closing the host's images.
#include "plugin/picamdesk/host/uMiscWindows.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "tests/plugin/picamdesk/RecordingServices.h"
#include "tests/views/controls/TestApplication.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

struct MiscWindowsTest : TWithApplication, ::testing::Test {
    QWidget form;
    QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    MiscWindowsTest() {
        form.resize(200, 100);
        form.move(10, 20);
    }
};

TEST_F(MiscWindowsTest, KeepFormOnScreenBringsBackAFormWhoseMiddleIsOff) {
    struct Case {
        QPoint at, expected;
    };
    const int w = screen.width(), h = screen.height();
    for (const Case& c : {Case{{10, 20}, {10, 20}},
                          Case{{w - 100, 20}, {w - 100, 20}}, // middle exactly at the edge
                          Case{{w - 99, 20}, {w - 150, 20}},
                          Case{{10, h - 49}, {10, h - 100}},
                          Case{{w + 500, h + 500}, {w - 150, h - 100}}}) {
        form.move(c.at);
        KeepFormOnScreen(form);
        EXPECT_EQ(form.pos(), c.expected) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(MiscWindowsTest, PlaceFormRelativeToAWindowsCorner) {
    QWidget window;
    window.setGeometry(100, 80, 300, 200);
    PlaceFormRelative(form, 15, -5, &window);
    EXPECT_EQ(form.pos(), window.frameGeometry().topLeft() + QPoint(15, -5));
    PlaceFormRelative(form, 1, 1, nullptr);
    EXPECT_EQ(form.pos(), window.frameGeometry().topLeft() + QPoint(15, -5));
}

TEST_F(MiscWindowsTest, BringToTopKeepsThePlaceAndTheVisibility) {
    form.show();
    const QRect place = form.geometry();
    BringToTop(form);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.geometry(), place);
    QWidget hidden;
    BringToTop(hidden);
    EXPECT_FALSE(hidden.isVisible());
}

TEST_F(MiscWindowsTest, InactiveControlsTurnGreyAndRadioButtonsOff) {
    QLineEdit edit(&form);
    QComboBox combo(&form);
    QLabel label(&form);
    QRadioButton radio(&form);
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    for (QWidget* control : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&combo), static_cast<QWidget*>(&label),
                             static_cast<QWidget*>(&radio)})
        SetControlActive(*control, false);
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(0x90, 0x90, 0x90));
    EXPECT_EQ(combo.palette().color(QPalette::Text), QColor(0x90, 0x90, 0x90));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0x88, 0x88, 0x88));
    EXPECT_EQ(radio.palette().color(QPalette::ButtonText), QColor(0x90, 0x90, 0x90));
    EXPECT_FALSE(radio.isEnabled());
    SetControlActive(edit, true);
    SetControlActive(label, true);
    SetControlActive(radio, true);
    EXPECT_EQ(edit.palette().color(QPalette::Text), text);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), text);
    EXPECT_TRUE(radio.isEnabled());
}

TEST_F(MiscWindowsTest, MemoFontOnlyWhenInstalled) {
    QPlainTextEdit memo;
    const QString before = memo.font().family();
    SetMemoFont(memo, "No Such Font Family 4711");
    EXPECT_EQ(memo.font().family(), before);
    SetMemoFont(memo, "Liberation Mono"); // fonts-liberation is installed with the build tools
    EXPECT_EQ(memo.font().family(), "Liberation Mono");
}

// A host with a list of open images that closes the active one when asked, unless it refuses.
struct TImageHost {
    static inline std::vector<intptr_t> open;
    static inline bool refuses = false;
    static inline std::vector<std::string> requests;
    static intptr_t Callback(int32_t code, intptr_t p1, intptr_t p2, intptr_t, intptr_t) {
        if (code == HOST_FIND_IMAGE && p1 == HOST_FIND_ACTIVE) return open.empty() ? 0 : open.back();
        if (code == HOST_CLOSE_IMAGE) {
            requests.push_back("close " + std::to_string(p1) + " " + std::to_string(p2));
            if (!refuses) open.pop_back();
        }
        return 0;
    }
};

TEST_F(MiscWindowsTest, CloseAllImagesClosesEachWithoutTheSaveQuestionAndProcessesEvents) {
    TRecordingServices services;
    int events = 0;
    services.onEvents = [&events] { ++events; };
    SetDeskServices(&services);
    HostCallback = TImageHost::Callback;
    TImageHost::open = {11, 12, 13};
    TImageHost::refuses = false;
    TImageHost::requests.clear();
    CloseAllImages();
    EXPECT_EQ(TImageHost::requests, (std::vector<std::string>{"close 13 0", "close 12 0", "close 11 0"}));
    EXPECT_EQ(events, 3);
    // A host that keeps its image open does not hold the plug-in in a loop.
    TImageHost::open = {21};
    TImageHost::refuses = true;
    TImageHost::requests.clear();
    CloseAllImages();
    EXPECT_EQ(TImageHost::requests, std::vector<std::string>{"close 21 0"});
    HostCallback = nullptr;
    SetDeskServices(nullptr);
}

} // namespace
