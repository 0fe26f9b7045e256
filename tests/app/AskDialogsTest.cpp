// The small input dialogs: recall, the refusal of unreadable numbers, rounding and the centre.
#include "app/smalldialogs/fAsk.h"
#include "core/ImaColor.h"
#include "tests/app/AppTestSupport.h"
#include "views/controls/BiSpin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(Ask1f, RecallOffersTheValueAcceptedUnderTheSameCaption) {
    TAppHome home;
    TAsk1f ask;
    ask.Prepare("Sigma ?", "pixels", true, true, 0.1, 1.5, 100, 0);
    EXPECT_EQ(ask.Ed1()->GetValue(), 1.5);
    ask.show();
    ask.Ed1()->SetValue(2.5);
    QTest::mouseClick(ask.ButOK(), Qt::LeftButton);
    EXPECT_EQ(ask.result(), QDialog::Accepted);
    EXPECT_EQ(ask.Value(), 2.5);
    EXPECT_EQ(ask.IntValue(), 2); // half to even
    ask.Prepare("Sigma ?", "pixels", true, true, 0.1, 1.5, 100, 0);
    EXPECT_EQ(ask.Ed1()->GetValue(), 2.5);
    ask.Prepare("Radius ?", "pixels", true, true, 0.1, 1.5, 100, 0);
    EXPECT_EQ(ask.Ed1()->GetValue(), 1.5);
}

TEST(Ask1f, UnreadableTextIsRefusedOnceThenTheFallbackIsTaken) {
    TAppHome home;
    TAsk1f ask;
    ask.Prepare("Level ?", "ADU", false, false, 1, 7, 1000, 0);
    ask.show();
    ask.Ed1()->setFocus();
    ask.Ed1()->selectAll();
    QTest::keyClicks(ask.Ed1(), "-"); // the edit takes only number characters; a sign alone is no number
    QTest::mouseClick(ask.ButOK(), Qt::LeftButton);
    ASSERT_EQ(home.messages.size(), 1u);
    EXPECT_EQ(home.messages[0], "\rIncorrect value");
    EXPECT_TRUE(ask.isVisible());
    QTest::mouseClick(ask.ButOK(), Qt::LeftButton);
    EXPECT_EQ(ask.result(), QDialog::Accepted);
    EXPECT_EQ(ask.Value(), 7);
}

TEST(Ask2f, RectangleAroundThePointFromBothValues) {
    TAppHome home;
    TAsk2f ask;
    ask.Prepare("Box ?", false, false, false, 1, 11, 100, 1, 1, 10, 100, 1);
    ask.show();
    QTest::mouseClick(ask.ButOK(), Qt::LeftButton);
    ASSERT_EQ(ask.result(), QDialog::Accepted);
    const TIntRectangle r = ask.RectAround(100, 50);
    EXPECT_EQ(r.x1, 95);
    EXPECT_EQ(r.y2, 54);
}

TEST(Ask3f, CentreOfTheImageWhenNoPointIsGiven) {
    TAppHome home;
    TAsk3f ask;
    TQImage image;
    image.SetImageSize(201, 100, false);
    ask.PrepareCenter(&image, 0, 0);
    EXPECT_EQ(ask.Ed1()->GetValue(), 100);
    EXPECT_EQ(ask.Ed2()->GetValue(), 49.5);
    EXPECT_EQ(ask.Ed1()->MaxValue(), 200);
    EXPECT_EQ(ask.Ed3()->Increment(), 0.5);
    ask.PrepareCenter(nullptr, 12, 13);
    EXPECT_EQ(ask.Ed1()->GetValue(), 12);
    EXPECT_EQ(ask.windowTitle(), " X , Y , A_gle");
}

TEST(AskStr, RecallOffersTheLastText) {
    TAppHome home;
    TAskStr ask;
    ask.Prepare("Object ?", true);
    ask.show();
    ask.Ed1()->setText("M 51");
    QTest::mouseClick(ask.ButOK(), Qt::LeftButton);
    EXPECT_EQ(ask.Text(), "M 51");
    ask.Ed1()->clear();
    ask.Prepare("Object ?", true);
    EXPECT_EQ(ask.Ed1()->text(), "M 51");
}
