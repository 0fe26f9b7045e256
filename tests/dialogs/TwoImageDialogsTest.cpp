#include "dialogs/DialogParts.h"
#include "dialogs/combine/fAverage.h"
#include "dialogs/combine/fBlooming.h"
#include "dialogs/combine/fMerge.h"
#include "engine/IPTransform.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
struct TwoImageDialogs : LiveDialogFixture, ::testing::Test {
    TwoImageDialogs() {
        TFormBlooming::Remembered() = {};
        first = &Textured();
        second = &Textured();
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) second->Image().Plane1().SetPixel(x, y, 1000 + 5 * x - 7 * y);
        second->UpdateDataRangeRounded();
        original = Copy(first->Image());
    }

    // The pixel sum, difference ... of the two images as the engine makes it.
    std::unique_ptr<TQImage> Merged(int operation, double k1 = 0, double k2 = 1) const {
        auto image = Copy(*original);
        MergeFilter(*image, second->Image(), operation, true, false, true, false, k1, k2, 0, 1);
        return image;
    }
    std::unique_ptr<TQImage> Weighted(float a, float b) const {
        auto image = Copy(*original);
        image->AddWeighted(second->Image(), a, b);
        return image;
    }

    TVelmoDocument* first = nullptr;
    TVelmoDocument* second = nullptr;
    std::unique_ptr<TQImage> original;
};
} // namespace

TEST_F(TwoImageDialogs, MergeStartsWithThePixelSumAndNamesBothImages) {
    TFormMerge form;
    form.SetDocuments(*first, *second);
    EXPECT_EQ(form.Label(1)->text().toStdString(), first->NumberedName().substr(0, 17));
    form.ButOKClick();
    EXPECT_TRUE(SameImage(first->Image(), *Merged(moAdd)));
    EXPECT_TRUE(first->IsModified());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(TwoImageDialogs, MergeOkWithImagesOfDifferentSizesLeavesTheDocumentUnmodified) {
    TVelmoDocument& smaller = Textured(48, 39);
    TFormMerge form;
    form.SetDocuments(*first, smaller);
    form.ButOKClick();
    EXPECT_FALSE(form.Previewed());
    EXPECT_FALSE(first->IsModified());
    EXPECT_TRUE(SameImage(first->Image(), *original));
}

TEST_F(TwoImageDialogs, MergePreviewsNeverAccumulateAndCancelRestores) {
    TFormMerge form;
    form.SetDocuments(*first, *second);
    form.ButPreviewClick();
    form.Sign(1)->setCurrentIndex(1); // "-"
    form.StepEdit(1)->SetValue(10);
    form.ButPreviewClick();
    form.ButPreviewClick();
    EXPECT_TRUE(SameImage(first->Image(), *Merged(moAdd, -10)));
    form.reject();
    EXPECT_TRUE(SameImage(first->Image(), *original));
    EXPECT_EQ(UndoImage().Id(), 0);
}

TEST_F(TwoImageDialogs, AMergeDivisionByZeroMultipliesByOne) {
    TFormMerge form;
    form.SetDocuments(*first, *second);
    form.Sign(2)->setCurrentIndex(3); // "/"
    form.StepEdit(2)->SetValue(0);
    form.CBOperation()->setCurrentIndex(moSubtract);
    form.ButPreviewClick();
    EXPECT_TRUE(SameImage(first->Image(), *Merged(moSubtract)));
    form.reject();
}

TEST_F(TwoImageDialogs, MergeRealtimePreviewsEveryChangeAndTheFormKeepsItsSettings) {
    TFormMerge form;
    form.SetDocuments(*first, *second);
    form.ButRealtimeClick();
    EXPECT_TRUE(form.Previewed());
    EXPECT_TRUE(form.ButPreview()->Down());
    form.CBOperation()->setCurrentIndex(moMax);
    EXPECT_TRUE(SameImage(first->Image(), *Merged(moMax)));
    EXPECT_FALSE(form.Dirty());
    form.reject();
    // The next use starts clean, Realtime up, with the same operation.
    form.SetDocuments(*first, *second);
    EXPECT_FALSE(form.Previewed());
    EXPECT_FALSE(form.ButRealtime()->Down());
    EXPECT_EQ(form.CBOperation()->currentIndex(), moMax);
}

TEST_F(TwoImageDialogs, WeightedAverageKeepsTheWeightsAtOneHundred) {
    first->SaveUndo();
    TFormAverage form;
    form.SetDocuments(*first, *second);
    form.show();
    Activate(&form);
    EXPECT_EQ(form.Label(2)->text().toStdString(), second->NumberedName());
    EXPECT_EQ(form.Label(2)->toolTip(), form.Label(2)->text());
    Drag(form.TbAvg(), 100);
    EXPECT_EQ(form.EdSorg()->AsInteger(), 0);
    EXPECT_EQ(form.EdSel()->AsInteger(), 100);
    EXPECT_TRUE(SameImage(first->Image(), *Weighted(0, 1)));
    Type(form.EdSorg(), "30");
    EXPECT_EQ(form.TbAvg()->Value(), 70);
    EXPECT_EQ(form.EdSel()->AsInteger(), 70);
    EXPECT_TRUE(SameImage(first->Image(), *Weighted(0.3f, 0.7f)));
    Type(form.EdSel(), "0");
    EXPECT_EQ(form.EdSorg()->AsInteger(), 100);
    EXPECT_TRUE(SameImage(first->Image(), *original));
}

TEST_F(TwoImageDialogs, WeightedAverageEditsTakeAtMostTwoCharacters) {
    TFormAverage form;
    form.SetDocuments(*first, *second);
    form.show();
    Activate(&form);
    form.EdSel()->setFocus();
    form.EdSel()->clear();
    QTest::keyClicks(form.EdSel(), "100");
    EXPECT_EQ(form.EdSel()->text(), "10");
}

TEST_F(TwoImageDialogs, BloomingAutomaticGreysTheLevelAndOkRemembersTheChoice) {
    {
        TFormBlooming form;
        EXPECT_TRUE(form.Automatic());
        EXPECT_TRUE(IsFieldGreyed(*form.EdSatu()));
        EXPECT_TRUE(IsFieldGreyed(*form.LabSatu()));
        form.CBAuto()->setChecked(false);
        EXPECT_FALSE(IsFieldGreyed(*form.EdSatu()));
        form.RBHorizontal()->click();
        EXPECT_FALSE(form.Vertical());
        EXPECT_FALSE(form.RBVertical()->isChecked());
        form.SetLevel(4000);
        form.done(QDialog::Rejected);
    }
    EXPECT_TRUE(TFormBlooming::Remembered().Vertical);
    {
        TFormBlooming form;
        form.CBAuto()->setChecked(false);
        form.RBHorizontal()->click();
        form.SetLevel(4000);
        form.done(QDialog::Accepted);
    }
    const TBloomingValues& remembered = TFormBlooming::Remembered();
    EXPECT_FALSE(remembered.Vertical);
    EXPECT_EQ(remembered.Level, 4000);
    EXPECT_FALSE(remembered.Automatic);
    TFormBlooming form;
    EXPECT_EQ(form.Level(), 4000);
    EXPECT_TRUE(form.RBHorizontal()->isChecked());
}

TEST_F(TwoImageDialogs, BloomingSpinSnapsOntoItsSteps) {
    TFormBlooming form;
    for (const auto& [from, to] : {std::pair{95.0, 96.0}, {150.0, 160.0}, {1500.0, 1600.0}, {15000.0, 16000.0}}) {
        form.SetLevel(from);
        form.EdSatu()->UpClick();
        EXPECT_EQ(form.Level(), to) << from;
    }
}
