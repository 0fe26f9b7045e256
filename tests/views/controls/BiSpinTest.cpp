#include "views/controls/BiSpin.h"

#include "tests/views/controls/ControlsTestApp.h"
#include "views/controls/ControlPaint.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class NumEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        previousBeep_ = SetControlBeepHandler([this] { ++beeps_; });
        edit_ = std::make_unique<TNumEdit>();
        edit_->resize(100, 24);
        edit_->show();
    }
    void TearDown() override { SetControlBeepHandler(previousBeep_); }

    TBiButton& Button() { return *edit_->SpinButton(); }
    QPoint RightHalf() { return {Button().width() - 4, Button().height() / 2}; }

    std::unique_ptr<TNumEdit> edit_;
    int beeps_ = 0;
    TBeepHandler previousBeep_;
};

TEST_F(NumEditTest, ReadsTextWithCommaAndErrValue) {
    EXPECT_EQ(edit_->text(), "0");
    edit_->setText("1,5");
    EXPECT_DOUBLE_EQ(edit_->GetValue(), 1.5);
    edit_->SetErrValue(-1);
    edit_->SetMinValue(0);
    edit_->SetMaxValue(10);
    for (const char* bad : {"abc", "nan", "inf", "1e400"}) {
        edit_->setText(bad);
        EXPECT_EQ(edit_->GetValue(), 0) << bad; // ErrValue -1, limited to the range
        EXPECT_FALSE(edit_->ValueInRange());
    }
    EXPECT_EQ(beeps_, 0);
    edit_->SetBeepError(true);
    edit_->GetValue();
    EXPECT_EQ(beeps_, 1);
    edit_->setText("");
    edit_->GetValue();
    EXPECT_EQ(beeps_, 1); // an empty field does not beep
}

TEST_F(NumEditTest, WritesLimitedValues) {
    edit_->SetMinValue(0);
    edit_->SetMaxValue(10);
    edit_->SetValue(12);
    EXPECT_EQ(edit_->text(), "10");
    EXPECT_FALSE(edit_->ValueInRange());
    edit_->SetMaxValue(0);
    edit_->SetValue(12);
    EXPECT_EQ(edit_->text(), "12");
    edit_->SetErrValue(4);
    edit_->SetValue(std::nan(""));
    EXPECT_EQ(edit_->text(), "4");
    edit_->SetValue(2.5);
    EXPECT_EQ(edit_->AsInteger(), 2);
}

TEST_F(NumEditTest, ArrowKeysWheelAndSpinStep) {
    edit_->SetIncrement(0.5);
    QTest::keyClick(edit_.get(), Qt::Key_Up);
    EXPECT_EQ(edit_->text(), "0.5");
    EXPECT_TRUE(edit_->LastStepUp());
    QTest::keyClick(edit_.get(), Qt::Key_Down);
    QTest::keyClick(edit_.get(), Qt::Key_Down);
    EXPECT_EQ(edit_->text(), "-0.5");
    QWheelEvent wheel(QPointF(10, 10), edit_->mapToGlobal(QPointF(10, 10)), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit_.get(), &wheel);
    EXPECT_EQ(edit_->text(), "0");
    QTest::mousePress(&Button(), Qt::LeftButton, {}, RightHalf());
    EXPECT_EQ(edit_->text(), "0.5");
    QTest::mouseRelease(&Button(), Qt::LeftButton, {}, RightHalf());
    QTest::mouseClick(&Button(), Qt::LeftButton, {}, {3, 5});
    EXPECT_EQ(edit_->text(), "0");
}

TEST_F(NumEditTest, HeldSpinRepeatsThroughItsTimer) {
    QTest::mousePress(&Button(), Qt::LeftButton, {}, RightHalf());
    auto* timer = Button().findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    FireTimer(timer);
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_EQ(edit_->text(), "1");
    // dragged 40 pixels to the right: three increments per repeat
    QTest::mouseMove(&Button(), RightHalf() + QPoint(40, 0));
    EXPECT_EQ(Button().Multiplier(), 3);
    FireTimer(timer);
    EXPECT_EQ(edit_->text(), "2.5");
    QTest::mouseRelease(&Button(), Qt::LeftButton, {}, RightHalf() + QPoint(40, 0));
    EXPECT_FALSE(timer->isActive());
    QTest::keyClick(edit_.get(), Qt::Key_Up); // keys keep the last press's multiplier
    EXPECT_EQ(edit_->text(), "4");
}

TEST_F(NumEditTest, TypingRulesAndReformatOnLeave) {
    edit_->setFocus();
    edit_->selectAll();
    QTest::keyClicks(edit_.get(), "1a,25");
    EXPECT_EQ(edit_->text(), "1,25");
    EXPECT_TRUE(edit_->Typed());
    QSignalSpy confirm(edit_.get(), &TNumEdit::Confirm);
    QTest::keyClick(edit_.get(), Qt::Key_Return);
    EXPECT_EQ(confirm.count(), 1);
    edit_->SetDecimals(3);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit_.get(), &out);
    EXPECT_EQ(edit_->text(), "1.250");
    EXPECT_FALSE(edit_->Typed());

    edit_->SetAlwaysInteger(true);
    edit_->selectAll();
    QTest::keyClicks(edit_.get(), "-3.5");
    EXPECT_EQ(edit_->text(), "-35");
    EXPECT_EQ(beeps_, 0);
    edit_->SetBeepError(true);
    QTest::keyClicks(edit_.get(), "x");
    EXPECT_EQ(beeps_, 1);
}

TEST_F(NumEditTest, EditorDisabledStillSteps) {
    edit_->SetEditorEnabled(false);
    edit_->setFocus();
    QTest::keyClicks(edit_.get(), "42");
    QTest::keyClick(edit_.get(), Qt::Key_Backspace);
    EXPECT_EQ(edit_->text(), "0");
    QTest::keyClick(edit_.get(), Qt::Key_Up);
    EXPECT_EQ(edit_->text(), "0.5");
    QTest::mouseClick(&Button(), Qt::LeftButton, {}, RightHalf());
    EXPECT_EQ(edit_->text(), "1");
}

TEST_F(NumEditTest, ReadOnlyBeepsAndIncDecHandlerReplacesStep) {
    edit_->setReadOnly(true);
    edit_->UpClick();
    EXPECT_EQ(beeps_, 1);
    EXPECT_EQ(edit_->text(), "0");
    edit_->setReadOnly(false);
    QSignalSpy incDec(edit_.get(), &TNumEdit::IncDecClick);
    edit_->DownClick();
    EXPECT_EQ(incDec.count(), 1);
    EXPECT_FALSE(edit_->LastStepUp());
    EXPECT_EQ(edit_->text(), "0");
}

TEST_F(NumEditTest, SpinButtonLookFollowsPressAndGrey) {
    TBiButton& button = Button();
    const QImage up = button.grab().toImage();
    QTest::mousePress(&button, Qt::LeftButton, {}, RightHalf());
    const QImage pressed = button.grab().toImage();
    QTest::mouseRelease(&button, Qt::LeftButton, {}, RightHalf());
    EXPECT_NE(up, pressed);
    EXPECT_EQ(up, button.grab().toImage());
    SetNumEditGrayed(*edit_, true);
    EXPECT_TRUE(button.Greyed());
    EXPECT_NE(up, button.grab().toImage());
    EXPECT_GE(edit_->height(), edit_->minimumHeight());
    EXPECT_GT(button.x(), edit_->width() / 2); // at the right, beside the text
}

} // namespace
