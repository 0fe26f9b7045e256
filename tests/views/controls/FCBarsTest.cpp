#include "views/controls/FCBars.h"

#include "tests/views/controls/ControlsTestApp.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class BarsTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureTestApplication(); }
};

TEST_F(BarsTest, TrackTakesClicksDragsAndKeys) {
    TMXTrack track;
    track.show();
    ASSERT_EQ(track.size(), QSize(160, 20));
    QSignalSpy change(&track, &TMXTrack::Change);
    QTest::mouseClick(&track, Qt::LeftButton, {}, {150, 10});
    EXPECT_EQ(track.Value(), 7);
    EXPECT_EQ(change.count(), 1);
    QTest::mousePress(&track, Qt::LeftButton, {}, {110, 10}); // on the thumb of 7
    QTest::mouseMove(&track, {155, 10});
    QTest::mouseRelease(&track, Qt::LeftButton, {}, {155, 10});
    EXPECT_EQ(track.Value(), 10);
    EXPECT_EQ(change.count(), 2);
    QTest::keyClick(&track, Qt::Key_Right); // at the limit: still a change
    EXPECT_EQ(track.Value(), 10);
    EXPECT_EQ(change.count(), 3);
    QTest::keyClick(&track, Qt::Key_PageUp);
    EXPECT_EQ(track.Value(), 6);
    track.SetValue(-4); // no Change from the program
    EXPECT_EQ(track.Value(), 0);
    EXPECT_EQ(change.count(), 4);
}

TEST_F(BarsTest, TrackLookShowsValueMarksAndVertical) {
    TMXTrack track;
    track.show();
    const QImage five = track.grab().toImage();
    track.SetValue(6);
    EXPECT_NE(track.grab().toImage(), five);
    track.SetValue(5);
    EXPECT_EQ(track.grab().toImage(), five);
    track.SetMarks(10);
    const QImage marked = track.grab().toImage();
    EXPECT_NE(marked, five);
    EXPECT_NE(marked.pixel(4, 3), marked.pixel(6, 3)); // a mark above the groove at the first pixel
    track.SetBarColor(0x0000FF);                         // platform red
    EXPECT_EQ(track.grab().toImage().pixel(60, 9), qRgb(255, 0, 0));

    TMXTrack vertical;
    vertical.SetVertical(true);
    vertical.resize(20, 160);
    vertical.show();
    const QImage v = vertical.grab().toImage();
    EXPECT_EQ(v.pixel(9, 60), five.pixel(60, 9)); // the groove runs down the middle
    QSignalSpy change(&vertical, &TMXTrack::Change);
    QTest::mouseClick(&vertical, Qt::LeftButton, {}, {10, 150});
    EXPECT_EQ(vertical.Value(), 7);
}

TEST_F(BarsTest, FastBarButtonsRepeatThroughTheTimer) {
    THFastBar bar;
    bar.show();
    QSignalSpy moved(&bar, &TFastBar::Move);
    QTest::mousePress(&bar, Qt::LeftButton, {}, {195, 8});
    EXPECT_EQ(bar.Position(), 101);
    auto* timer = bar.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    FireTimer(timer); // the wait that keeps the pressed look
    EXPECT_EQ(bar.Position(), 101);
    FireTimer(timer);
    FireTimer(timer);
    EXPECT_EQ(bar.Position(), 103);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, {195, 8});
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(moved.count(), 3);
    bar.SetPosition(103);
    EXPECT_EQ(moved.count(), 3);
    bar.SetPosition(5000);
    EXPECT_EQ(bar.Position(), 400);
    EXPECT_EQ(moved.count(), 4);
}

TEST_F(BarsTest, FastBarThumbDragAndNarrowBar) {
    TVFastBar bar;
    bar.show();
    ASSERT_EQ(bar.size(), QSize(16, 200));
    const QImage before = bar.grab().toImage();
    const int start = (200 - 42 - 32) * 100 / 400 + 16;
    QTest::mousePress(&bar, Qt::LeftButton, {}, {8, start + 5});
    QTest::mouseMove(&bar, {8, 16 + 5 + 63});
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, {8, 16 + 5 + 63});
    EXPECT_EQ(bar.Position(), 200);
    EXPECT_NE(bar.grab().toImage(), before);

    THFastBar narrow;
    narrow.resize(40, 16);
    narrow.show();
    QTest::mouseClick(&narrow, Qt::LeftButton, {}, {20, 8});
    EXPECT_EQ(narrow.Position(), 100);
    narrow.MoveClick(true);
    EXPECT_EQ(narrow.Position(), 99);
}

} // namespace
