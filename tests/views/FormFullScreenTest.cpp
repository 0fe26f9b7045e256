#include "views/FormFullScreen.h"

#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/ImaPanel.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {
enum : int { kNumpadPlus = 107, kNumpadMinus = 109, kLeft = 37, kUp = 38, kRight = 39, kDown = 40 };

struct FormFullScreen : TWithApplication, DocumentFixture, ::testing::Test {
    FormFullScreen() { SetFullScreenZoom(0); }
    ~FormFullScreen() override { SetFullScreenZoom(0); }

    // A shown view of a 400 x 300 image.
    std::unique_ptr<TFormFullScreen> Open() {
        auto form = std::make_unique<TFormFullScreen>();
        form->SetDocument(&document);
        form->show();
        return form;
    }
    TVelmoDocument& document = Windowed(400, 300);
};
} // namespace

TEST(FullScreenRules, NumpadKeysMoveBetweenMinusTwoAndFive) {
    const struct {
        int level, key, expected;
    } cases[] = {{0, kNumpadPlus, 1},   {4, kNumpadPlus, 5},   {5, kNumpadPlus, 5},   {7, kNumpadPlus, 7},
                 {0, kNumpadMinus, -1}, {-1, kNumpadMinus, -2}, {-2, kNumpadMinus, -2}, {3, kLeft, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(FullScreenZoomAfterKey(c.level, c.key), c.expected) << c.level << " " << c.key;
}

TEST(FullScreenRules, ArrowsScrollByTwoPixelsWithinTheImage) {
    // 400 x 300 image at 200 % in a 100 x 60 box: at most 350 and 270.
    const struct {
        int key, x, y, expectedX, expectedY;
    } cases[] = {{kLeft, 1, 5, 0, 5},      {kUp, 4, 1, 4, 0},        {kRight, 10, 5, 12, 5},
                 {kRight, 349, 5, 350, 5}, {kDown, 4, 270, 4, 270}, {kDown, 4, 100, 4, 102}};
    for (const auto& c : cases) {
        const TPanelPoint p = FullScreenScrollAfterKey(c.key, {c.x, c.y}, 400, 300, 100, 60, 96);
        EXPECT_EQ(p, (TPanelPoint{c.expectedX, c.expectedY})) << c.key << " " << c.x << " " << c.y;
    }
    // An image smaller than the box does not scroll.
    EXPECT_EQ(FullScreenScrollAfterKey(kRight, {0, 0}, 40, 30, 100, 60, 48), (TPanelPoint{0, 0}));
}

TEST_F(FormFullScreen, ASecondViewOpensAtTheLevelTheFirstEndedWith) {
    {
        auto first = Open();
        EXPECT_TRUE(first->Ready());
        EXPECT_EQ(first->ImPanel()->GetZoom(), 0);
        first->FormKeyDown(kNumpadPlus, 0);
        first->FormKeyDown(kNumpadPlus, 0);
        EXPECT_EQ(first->ImPanel()->GetZoom(), 2);
        first->close();
    }
    auto second = Open();
    EXPECT_EQ(second->ImPanel()->GetZoom(), 2);
    EXPECT_EQ(FullScreenZoom(), 2);
}

TEST_F(FormFullScreen, KeysStopAtMinusTwoAndFiveWhileTheMenuReachesSeven) {
    auto form = Open();
    for (int i = 0; i < 4; ++i) QTest::keyClick(form.get(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(FullScreenZoom(), -2);
    EXPECT_EQ(form->ImPanel()->GetZoom(), -2);
    for (int i = 0; i < 9; ++i) form->FormKeyDown(kNumpadPlus, 0);
    EXPECT_EQ(FullScreenZoom(), 5);
    form->PopupMenu()->findChild<QAction*>("N16001")->trigger();
    EXPECT_EQ(FullScreenZoom(), 7);
    EXPECT_EQ(form->ImPanel()->GetZoom(), 7);
    form->FormKeyDown(kNumpadPlus, 0);
    EXPECT_EQ(FullScreenZoom(), 7);
    form->PopupMenu()->findChild<QAction*>("N331")->trigger();
    EXPECT_EQ(form->ImPanel()->GetZoom(), -2);
}

TEST_F(FormFullScreen, PageKeysStepTheDisplayLevels) {
    document.SetVisualization(0, 0, 1000);
    auto form = Open();
    form->FormKeyDown(kKeyPageDown, 0);
    EXPECT_LT(document.VisualHigh(), 1000);
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
}

TEST_F(FormFullScreen, EscapeAndSpaceCloseOnRelease) {
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Space}) {
        auto form = Open();
        QTest::keyPress(form.get(), key);
        EXPECT_TRUE(form->isVisible());
        QTest::keyRelease(form.get(), key);
        EXPECT_FALSE(form->isVisible()) << key;
    }
}

TEST_F(FormFullScreen, AClickOnTheImagePansWhileAClickOnTheMarginCloses) {
    auto form = Open();
    form->resize(1000, 800); // wider and higher than the image at 100 %
    QTest::qWait(0);
    TImaPanel* panel = form->ImPanel();
    const QRect box = panel->PaintBox()->geometry();
    ASSERT_GT(box.left(), 0);
    QTest::mouseClick(panel->PaintBox(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(form->isVisible());
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(box.left() / 2, box.top() + 5));
    EXPECT_FALSE(form->isVisible());
}
