/*
 * Tests the window in which a user accepts or skips images during a run, first its rules as plain
 * functions and then the window itself. Keys, wheel and buttons turn into actions, which change
 * the marker, the box size and the display levels or give an answer. A caller shows an image,
 * resets the answer and then waits for one in a nested event loop, so the tests queue the user's
 * action before they wait.
 */
#include "views/fPreConfirm.h"

#include "core/ImaColor.h"
#include "tests/views/controls/TestApplication.h"
#include "views/ImaPanel.h"
#include "views/controls/FCButton.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

TEST(PreConfirmRules, ShiftLabel) {
    EXPECT_EQ(ReviewShiftText(0, 0), "-");
    // The label shows the shift with its sign turned, so 1.5 reads -1.50, but a zero beside
    // another value stays 0.00 without a minus. Two zeros give a dash, and 9999 marks a failed
    // measurement.
    EXPECT_EQ(ReviewShiftText(1.5, -2), "dx, dy = -1.50  2.00");
    EXPECT_EQ(ReviewShiftText(0, 0.25), "dx, dy = 0.00  -0.25");
    EXPECT_EQ(ReviewShiftText(9999, 0), "ERROR !");
}

TEST(PreConfirmRules, StatusLabel) {
    const struct {
        bool failed, rejected;
        double dark, flatDark;
        // A factor of zero means none was used: one zero is written as a dash in its place, and
        // two leave the factors out altogether. A rejected image shows the skip text whatever its
        // factors are.
        const char* expected;
    } cases[] = {
        {false, false, 0, 0, "OK "},
        {true, false, 0, 0, "- "},
        {false, false, 0, 0.5, "OK - / (DFOF) 0.5000"},
        {false, false, 1.234, 0, "OK (DFO) 1.2340  / -"},
        {true, false, 0.98, 0.5, "- (DFO) 0.9800  / (DFOF) 0.5000"},
        {false, true, 1, 1, "Skip (Reject bad images)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReviewStatusText(c.failed, c.rejected, c.dark, c.flatDark), c.expected);
}

TEST(PreConfirmRules, FileNamesAreShortenedInTheMiddle) {
    EXPECT_EQ(ReviewFileText("/data/m31.fit"), "/data/m31.fit");
    // Keeps the first 16 and the last 16 characters around three dots, 35 in all, so both the
    // folder and the number of the frame stay readable.
    EXPECT_EQ(ReviewFileText("/home/observer/images/2024/m31_luminance_001.fit"), "/home/observer/i...uminance_001.fit");
}

TEST(PreConfirmRules, CentroidSizeSteps) {
    const struct {
        int size;
        bool larger;
        // Sizes below 99 grow by 2 and from 99 on by 10, held between 1 and 999: 995 + 10 stops at
        // 999. The steps aren't mirrored, since 97 goes up to 99 but 99 goes down to 89.
        int expected;
    } cases[] = {{1, true, 3}, {97, true, 99}, {99, true, 109}, {1, false, 1}, {3, false, 1},
                 {109, false, 99}, {995, true, 999}, {99, false, 89}};
    for (const auto& c : cases) EXPECT_EQ(StepCentroidSize(c.size, c.larger), c.expected) << c.size;
    EXPECT_EQ(CentroidText(7), "Centroid: 7 pixels");
}

TEST(PreConfirmRules, KeysAndWheel) {
    EXPECT_EQ(ReviewKeyAction(Qt::Key_Return, false, false), TReviewAction::Accept);
    EXPECT_EQ(ReviewKeyAction(Qt::Key_Enter, false, true), TReviewAction::Accept);
    EXPECT_EQ(ReviewKeyAction(Qt::Key_Escape, false, false), TReviewAction::Skip);
    // Shift chooses the low level in place of the high one. Page up lowers a level and page down
    // raises it.
    EXPECT_EQ(ReviewKeyAction(Qt::Key_PageUp, true, false), TReviewAction::LowDown);
    EXPECT_EQ(ReviewKeyAction(Qt::Key_PageUp, false, false), TReviewAction::HighDown);
    EXPECT_EQ(ReviewKeyAction(Qt::Key_PageDown, true, false), TReviewAction::LowUp);
    EXPECT_EQ(ReviewKeyAction(Qt::Key_Plus, false, true), TReviewAction::ZoomIn);
    // Plus zooms when the last argument is set and is otherwise left alone.
    EXPECT_EQ(ReviewKeyAction(Qt::Key_Plus, false, false), TReviewAction::None);
    EXPECT_EQ(ReviewWheelAction(true, false, false), TReviewAction::HighDown);
    // Either of the last two arguments moves the wheel from the high level to the low one.
    EXPECT_EQ(ReviewWheelAction(true, false, true), TReviewAction::LowDown);
    EXPECT_EQ(ReviewWheelAction(false, true, false), TReviewAction::LowUp);
}

TEST(PreConfirmRules, MarkerAndAcceptedStar) {
    TPreConfirmRules rules;
    // A marker not yet placed goes to the middle of the width and 20 below the full height: 200 /
    // 2 = 100 and 100 - 20 = 80. A marker that has a position keeps it, so it stays put from one
    // image to the next.
    rules.PlaceMarker(200, 100);
    EXPECT_EQ(rules.MarkerX, 100);
    EXPECT_EQ(rules.MarkerY, 80);
    rules.MarkerX = 30;
    rules.MarkerY = 40;
    rules.PlaceMarker(200, 100);
    EXPECT_EQ(rules.MarkerX, 30);
    EXPECT_TRUE(rules.Apply(TReviewAction::MarkerUp));
    EXPECT_EQ(rules.MarkerY, 41);

    // A star whose centroid is at (33.25, 40) on a flat background of 10.
    TQImage image;
    image.Allocate(64, 64, false);
    image.Fill(10);
    // Above the background the two pixels weigh 300 and 100, so the centroid is (33 * 300 + 34 *
    // 100) / 400 = 33.25, in row 40.
    image.SetPixel(33, 40, 310);
    image.SetPixel(34, 40, 110);
    image.Background = 10;
    float x = 0, y = 0;
    rules.AcceptedStar(image, x, y);
    EXPECT_EQ(x, 30); // box 1: the marker itself
    EXPECT_EQ(y, 41);
    // A box of 9 reaches 4 pixels to each side of the marker at (30, 41), far enough to take in
    // both star pixels at x = 33 and 34.
    rules.CentroidSize = 9;
    rules.AcceptedStar(image, x, y);
    EXPECT_NEAR(x, 33.25, 0.01);
    EXPECT_NEAR(y, 40, 0.01);
    EXPECT_EQ(rules.MarkerHalfSide(96), 9);
}

namespace {

struct PreConfirmWindow : TWithApplication, ::testing::Test {
    PreConfirmWindow() {
        image.Allocate(120, 90, false);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) image.SetPixel(x, y, static_cast<float>(x + y));
        image.CalcMinMax();
        image.SetVisu(0, 0, 200);
        form.Open();
        form.SetExpanded(true);
    }
    // The answer of a wait during which the action runs in the event loop.
    int AnswerAfter(const std::function<void()>& action) {
        // Clears the answer of the previous wait, which would otherwise still stand and end this
        // one at once.
        form.ResetAnswer();
        QTimer::singleShot(0, &form, action);
        return form.WaitAnswer();
    }
    // Declared before the form and so destroyed after it: the form changes the display levels of
    // this very image.
    TQImage image;
    TFormPreConfirm form;
};

} // namespace

TEST_F(PreConfirmWindow, KeysAnswerAcceptAndSkipAndClosingStops) {
    form.ShowImage(image);
    EXPECT_EQ(AnswerAfter([this] { QTest::keyClick(&form, Qt::Key_Return); }), raAccept);
    EXPECT_EQ(AnswerAfter([this] { QTest::keyClick(&form, Qt::Key_Escape); }), raSkip);
    EXPECT_EQ(AnswerAfter([this] { QTest::mouseClick(form.ButAccept, Qt::LeftButton); }), raAccept);
    EXPECT_EQ(AnswerAfter([this] { QTest::mouseClick(form.ButSkip, Qt::LeftButton); }), raSkip);
    EXPECT_EQ(AnswerAfter([this] { form.close(); }), raStop);
    // The answer isn't used up by the wait; it can be read again until it is reset.
    EXPECT_EQ(form.PollAnswer(), raStop);
}

TEST_F(PreConfirmWindow, TheFirstImageMovesTheMarkerAndAClickSetsIt) {
    form.SetMarkerMode(true);
    EXPECT_TRUE(form.MarkerMode());
    form.ShowImage(image);
    // 120 / 2 = 60 and 90 - 20 = 70. The up key then raises y, as rows count upwards.
    EXPECT_EQ(form.Rules().MarkerX, 60);
    EXPECT_EQ(form.Rules().MarkerY, 70);
    EXPECT_EQ(form.Bitmap().Width(), 120);
    QTest::keyClick(&form, Qt::Key_Left);
    QTest::keyClick(&form, Qt::Key_Up);
    EXPECT_EQ(form.Rules().MarkerX, 59);
    EXPECT_EQ(form.Rules().MarkerY, 71);

    // The click is given in paint box coordinates, so the image point is converted through the
    // panel's present zoom and position.
    const TPanelPoint at = form.ImPanel->ImageToScreen(20, 30);
    QTest::mouseClick(form.ImPanel->PaintBox(), Qt::LeftButton, Qt::NoModifier, QPoint(at.X, at.Y));
    EXPECT_EQ(form.Rules().MarkerX, 20);
    EXPECT_EQ(form.Rules().MarkerY, 30);
    EXPECT_EQ(AnswerAfter([this] { QTest::keyClick(&form, Qt::Key_Return); }), raAccept);
    float x = 0, y = 0;
    form.AcceptedStar(x, y);
    // The box is still 1 pixel wide, so the accepted star is the marker itself, without a
    // centroid.
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);

    QTest::mouseClick(form.ButC1, Qt::LeftButton);
    EXPECT_EQ(form.Rules().CentroidSize, 3);
    EXPECT_EQ(form.LabMa->text(), "Centroid: 3 pixels");
}

TEST_F(PreConfirmWindow, PageKeysWheelAndButtonsStepTheLevels) {
    form.ShowImage(image);
    const float high = image.DisplayHigh;
    QTest::keyClick(&form, Qt::Key_PageDown);
    EXPECT_EQ(form.Rules().HighSteps, 1);
    // The step reaches the caller's image and not just a copy inside the window.
    EXPECT_NE(image.DisplayHigh, high);
    QTest::keyClick(&form, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(form.Rules().LowSteps, -1);
    // Takes the high level back by the one step that page down added.
    QTest::mouseClick(form.ButLum2, Qt::LeftButton);
    EXPECT_EQ(form.Rules().HighSteps, 0);

    const QPoint centre = form.ImPanel->PaintBox()->rect().center();
    // One wheel notch, 120 units, away from the user with the middle button held: the low level
    // drops from -1 to -2.
    QWheelEvent away(centre, form.ImPanel->PaintBox()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::MiddleButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.ImPanel->PaintBox(), &away);
    EXPECT_EQ(form.Rules().LowSteps, -2);

    QTest::mouseClick(form.ButLumAuto, Qt::LeftButton);
    EXPECT_TRUE(form.ButLumAuto->Down());
    EXPECT_EQ(form.Rules().LowSteps, 0);
    EXPECT_EQ(form.Rules().HighSteps, 0);
}

TEST_F(PreConfirmWindow, ResultAndStatusLabels) {
    // The arguments run in the opposite order to the rule functions: the factor for the flat's
    // dark comes before the dark's, and dy before dx. Hence 0.5 appears under DFOF and 1.5 as dx.
    form.ShowResult("m31.fit", false, 0.5, 0, -2, 1.5);
    EXPECT_EQ(form.LabFileName->text(), "m31.fit");
    EXPECT_EQ(form.LabDxDy->text(), "dx, dy = -1.50  2.00");
    EXPECT_EQ(form.LabOpt->text(), "OK - / (DFOF) 0.5000");
    form.SetStatus("Alignment");
    EXPECT_EQ(form.LabOpt->text(), "Alignment...");
    EXPECT_EQ(form.Label2->text(), "Auto alignment:");
    // The values start 20 pixels after the widest of the three captions, so a longer caption can't
    // run into them.
    EXPECT_EQ(form.LabDxDy->x(), form.Label2->x() + std::max({form.Label1->width(), form.Label2->width(), form.Label3->width()}) + 20);
    EXPECT_TRUE(form.IsExpanded());
    form.SetExpanded(false);
    EXPECT_FALSE(form.IsExpanded());
}

namespace {

// The text of a label as it was last painted.
class TPaintedText : public QObject {
public:
    explicit TPaintedText(QLabel& label) : label_(label) { label.installEventFilter(this); }
    QString Text;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &label_ && event->type() == QEvent::Paint) Text = label_.text();
        // False lets the event go on, so the label still paints itself.
        return false;
    }

private:
    QLabel& label_;
};

} // namespace

// The run goes on to the next frame without the event loop: what the window shows must be painted
// when its title changes, not at the next turn of the loop.
TEST_F(PreConfirmWindow, TheLabelsArePaintedWithTheTitleOfTheirFrame) {
    TPaintedText fileName(*form.LabFileName), status(*form.LabOpt);
    form.SetCaption("1/2  a.fit");
    form.ShowResult("a.fit", false, 0, 0, 0, 0);
    // Delivers the paints still pending from the first frame, so what is recorded from here on
    // comes from the calls themselves.
    QCoreApplication::processEvents();
    form.SetStatus("Open");
    EXPECT_EQ(status.Text, "Open...");
    form.SetCaption("2/2  b.fit");
    form.ShowImage(image);
    // No events are processed between this call and the checks, so the second file name can be
    // recorded only if the window paints at once.
    form.ShowResult("b.fit", false, 0, 0, -2, 1.5);
    EXPECT_EQ(form.windowTitle(), "2/2  b.fit");
    EXPECT_EQ(fileName.Text, "b.fit");
    EXPECT_EQ(status.Text, "OK ");
}
