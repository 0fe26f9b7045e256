#include "dialogs/DialogParts.h"
#include "dialogs/filters/fFill.h"
#include "dialogs/filters/fResample.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct TSmallDialogsTest : TWithApplication, ::testing::Test {
    void Type(QDialog& dialog, TNumEdit* edit, const QString& text) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        edit->setFocus();
        ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
        edit->setText(text);
    }
};

TEST_F(TSmallDialogsTest, FillOnAMaskedImageShowsTheWholeImageGreyed) {
    auto document = MakeDocument(64, 48);
    TQMask& mask = document->Image().GetMask();
    mask.Allocate();
    mask.Fill(65535);
    ASSERT_TRUE(document->Image().IsMasked());
    TFormFill form;
    form.Prepare(63, 47, document.get());
    EXPECT_EQ(form.EdX1()->AsInteger(), 0);
    EXPECT_EQ(form.EdY1()->AsInteger(), 0);
    EXPECT_EQ(form.EdX2()->AsInteger(), 63);
    EXPECT_EQ(form.EdY2()->AsInteger(), 47);
    for (TNumEdit* edit : {form.EdX1(), form.EdY1(), form.EdX2(), form.EdY2()}) {
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_FALSE(HasWindowColour(*edit));
    }
}

TEST_F(TSmallDialogsTest, FillTakesTheSelectionAndRemembersItsValuesForTheRun) {
    auto document = MakeDocument(64, 48);
    document->SetSelectionRect(5, 20, 3, 30);
    {
        TFormFill form;
        QTimer::singleShot(0, [&] {
            form.EdV()->SetValue(123);
            form.EdNoise()->SetValue(7);
            form.CBMode()->setCurrentIndex(2);
            form.accept();
        });
        EXPECT_EQ(form.Execute(63, 47, document.get()), QDialog::Accepted);
        EXPECT_EQ(form.EdX1()->AsInteger(), 5);
        EXPECT_EQ(form.EdX2()->AsInteger(), 20);
        EXPECT_TRUE(form.EdX1()->isEnabled());
        EXPECT_TRUE(HasWindowColour(*form.EdY2()));
    }
    TFormFill next;
    QTimer::singleShot(0, [&] { next.reject(); });
    next.Execute(99, 99, nullptr);
    EXPECT_EQ(next.EdV()->GetValue(), 123);
    EXPECT_EQ(next.EdNoise()->GetValue(), 7);
    EXPECT_EQ(next.CBMode()->currentIndex(), 2);
    EXPECT_EQ(next.EdX2()->AsInteger(), 99);
}

TEST_F(TSmallDialogsTest, PolarOriginIsTheCentreWithoutMarksAndTheRadiusReachesTheFarthestEdge) {
    auto document = MakeDocument(400, 300);
    TFormRecPol form;
    form.SetDocument(*document);
    int x = 0, y = 0, radius = 0, turn = 0;
    form.GetParameters(x, y, radius, turn);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(radius, 200);
    EXPECT_EQ(turn, 360);

    document->AddPoint(50, 280);
    form.SetDocument(*document);
    form.GetParameters(x, y, radius, turn);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 280);
    EXPECT_EQ(radius, 349);
}

TEST_F(TSmallDialogsTest, ResizeKeepsTheAspectAndSetsCameraRatios) {
    TFormResample form;
    form.SetImageSize(1000, 800);
    Type(form, form.EdRatioX(), "50");
    EXPECT_EQ(form.EdX()->AsInteger(), 500);
    EXPECT_EQ(form.EdY()->AsInteger(), 400);
    EXPECT_EQ(form.EdRatioY()->text(), "50");

    form.CBScaling()->setCurrentIndex(2);
    emit form.CBScaling()->activated(2);
    EXPECT_FALSE(form.CBKeep()->isChecked());
    EXPECT_EQ(form.EdX()->AsInteger(), 1000);
    EXPECT_EQ(form.EdY()->AsInteger(), 1600);
    EXPECT_EQ(form.Interpolation(), 0);

    form.CBKeep()->setChecked(true);
    Type(form, form.EdX(), "250");
    EXPECT_EQ(form.EdRatioX()->text(), "25.0");
    EXPECT_EQ(form.EdRatioY()->text(), "25.0");
    EXPECT_EQ(form.EdY()->AsInteger(), 200);
    form.reject();
}

} // namespace
