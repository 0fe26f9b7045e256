#include "dialogs/calibration/fAlign.h"

#include "core/ImaColor.h"
#include "dialogs/DialogParts.h"
#include "engine/uFilManHost.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/engine/StarField.h"
#include "views/controls/BiSpin.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

// A few stars far apart on a 300 x 200 sky, all moved by (dx, dy).
void FillField(TQImage& image, double dx, double dy) {
    TStarField field(300, 200, 500, 5, 11);
    for (const auto& [x, y] : {std::pair{40.3, 50.2}, {250.7, 160.1}, {150.2, 30.6}, {70.5, 170.4}, {220.1, 90.8}})
        field.AddStar({x + dx, y + dy, 80000, 2.2, 2.2});
    field.Render().CopyTo(image);
}

class AlignDialog : public ::testing::Test {
protected:
    void SetUp() override {
        target = MakeDocument(300, 200);
        reference = MakeDocument(300, 200);
        form.TargetDocument = target.get();
        form.ReferenceDocument = reference.get();
    }
    std::unique_ptr<TVelmoDocument> target;
    std::unique_ptr<TVelmoDocument> reference;
    // The application must stand before the form does.
    bool application = (EnsureTestApplication(), true);
    TFormAlign form;
};

void ChooseMethod(TFormAlign& form, int method) {
    form.Methods()->button(method)->click();
}

} // namespace

TEST_F(AlignDialog, TheMethodChoosesTheOptionsAndTheActivePoints) {
    ChooseMethod(form, 6);
    EXPECT_EQ(form.OptionPages()->currentIndex(), 0);
    EXPECT_EQ(form.PointLabel(1)->text(), "Rectangle: X1,Y1");
    EXPECT_TRUE(form.PointEdit(2)->isEnabled());
    EXPECT_FALSE(form.PointEdit(4)->isEnabled());
    ChooseMethod(form, 2);
    EXPECT_EQ(form.PointLabel(2)->text(), "Star 2: X,Y");
    EXPECT_FALSE(form.PointEdit(2)->isEnabled());
    EXPECT_TRUE(form.PointEdit(4)->isEnabled());
    ChooseMethod(form, 1);
    EXPECT_EQ(form.OptionPages()->currentIndex(), 1);
    EXPECT_TRUE(form.StarEdit(3)->isReadOnly());
    form.CBAutomatic()->setChecked(false);
    EXPECT_FALSE(form.StarEdit(3)->isReadOnly());
    EXPECT_FALSE(IsFieldGreyed(*form.StarEdit(3)));
}

TEST_F(AlignDialog, ShowingTakesTheTargetsMarksAndItsSize) {
    target->SelectPoint(12, 34);
    target->AddPoint(56, 78);
    form.show();
    EXPECT_EQ(form.PointEdit(0)->GetValue(), 12);
    EXPECT_EQ(form.PointEdit(1)->GetValue(), 34);
    EXPECT_EQ(form.PointEdit(2)->GetValue(), 56);
    EXPECT_EQ(form.PointEdit(3)->GetValue(), 78);
    EXPECT_EQ(form.PointEdit(0)->MaxValue(), 299);
    EXPECT_EQ(form.PointEdit(1)->MaxValue(), 199);
    form.hide();
}

TEST_F(AlignDialog, AFailedMeasurementWarnsAndKeepsTheDialogOpen) {
    FillField(reference->Image(), 0, 0);
    FillField(target->Image(), 0, 0);
    target->Image().Plane1().Fill(500);
    ChooseMethod(form, 0);
    form.show();
    TMessageRecorder messages;
    form.ButOKClick();
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Caption, target->NumberedName());
    EXPECT_EQ(messages.Messages[0].Text, "Cannot align images with this reference");
    EXPECT_TRUE(form.isVisible());
    FillField(target->Image(), 2.4, -1.3);
    form.ButOKClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_NEAR(form.Registration().Dx, 2.4, 0.1);
    EXPECT_NEAR(form.Registration().Dy, -1.3, 0.1);
}

// The settings confirmed once measure further images without the dialog; a flat one warns.
TEST_F(AlignDialog, MatchMeasuresAnotherImageWithTheConfirmedSettings) {
    FillField(reference->Image(), 0, 0);
    FillField(target->Image(), 1.5, 0.5);
    ChooseMethod(form, 0);
    form.show();
    form.ButOKClick();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    std::unique_ptr<TVelmoDocument> next = MakeDocument(300, 200);
    FillField(next->Image(), -3.2, 2.1);
    TMessageRecorder messages;
    ASSERT_TRUE(form.Match(*next, *reference));
    EXPECT_FALSE(form.isVisible());
    EXPECT_NEAR(form.Registration().Dx, -3.2, 0.1);
    EXPECT_NEAR(form.Registration().Dy, 2.1, 0.1);
    next->Image().Plane1().Fill(500);
    EXPECT_FALSE(form.Match(*next, *reference));
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Caption, next->NumberedName());
}

TEST_F(AlignDialog, UntickedAutomaticSettingsGoToTheOptionsOnOk) {
    const TAlignOptions saved = Options().Align;
    form.TargetDocument = nullptr;
    form.show();
    form.CBAutomatic()->setChecked(false);
    form.StarEdit(3)->SetValue(12);
    form.StarEdit(4)->SetValue(20);
    form.ButOKClick();
    EXPECT_EQ(Options().Align.Stars, 12);
    EXPECT_EQ(Options().Align.RotationMax, 20);
    Options().Align = saved;
}

TEST(AlignDialogInstall, TheRecordedOperationAlignsThroughTheKeptDialog) {
    EnsureTestApplication();
    InstallAlignDialog();
    ASSERT_TRUE(DialogServices().Align);
    EXPECT_EQ(DialogServices().Align(), DialogServices().Align());
    const auto reference = MakeDocument(300, 200);
    const auto moved = MakeDocument(300, 200);
    FillField(reference->Image(), 0, 0);
    FillField(moved->Image(), 3, -2);
    // One star, its point recorded; the other coordinates stay as the dialog has them.
    const TAlignSettings settings{2, 40, 50, 20000, 20000};
    ASSERT_TRUE(FilterServices().Dialogs.AlignImages(moved->Image(), reference->Image(), settings));
    auto& form = dynamic_cast<TFormAlign&>(*DialogServices().Align());
    EXPECT_EQ(form.PointEdit(0)->GetValue(), 40);
    EXPECT_TRUE(form.Methods()->button(2)->isChecked());
    ASSERT_TRUE(form.Registration().SetReference(2, moved->Image(), false));
    ASSERT_TRUE(form.Registration().MeasureShift(reference->Image()));
    EXPECT_NEAR(form.Registration().Dx, 0, 0.05);
    EXPECT_NEAR(form.Registration().Dy, 0, 0.05);
    form.Registration().ReleaseReference();
}
