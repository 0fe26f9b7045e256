// The mask smoothing dialog on a document: slider ends, truncation, Cancel and the size error.
#include "dialogs/editmodes/fMaskSmooth.h"

#include "core/ImaColor.h"
#include "core/ImaMask.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "views/controls/BiSpin.h"

#include <QSlider>

#include <gtest/gtest.h>

namespace {
// The values 66 and 67 lie on either side of the truncation level in effect when the dialog opens,
// and 40000 lies far above it. The backup is saved last because the dialog computes from it, and
// TearDown clears it since it is shared between masks.
struct MaskSmoothDialog : ::testing::Test {
    std::unique_ptr<TVelmoDocument> document = MakeDocument(8, 6);
    TQMask& Mask() { return document->Image().GetMask(); }
    void SetUp() override {
        Mask().SetSize(8, 6);
        Mask().Allocate();
        Mask().SetValue(1, 1, 66);
        Mask().SetValue(2, 1, 67);
        Mask().SetValue(3, 1, 40000);
        Mask().SaveBackup();
    }
    void TearDown() override { ClearMaskBackup(); }
};
} // namespace

TEST_F(MaskSmoothDialog, ShowingTruncatesAtTheRememberedLevelAndCancelRestores) {
    TFormMaskSmooth form(*document);
    form.show();
    EXPECT_EQ(Mask().GetValue(1, 1), 0);
    EXPECT_EQ(Mask().GetValue(2, 1), 67);
    form.TbTrunc()->setValue(0);
    EXPECT_EQ(form.EdTrunc()->GetValue(), 0);
    form.TbTrunc()->setValue(5000);
    EXPECT_DOUBLE_EQ(form.EdTrunc()->GetValue(), 0.9999);
    // The level is still at the top of its range, 0.9999 * 65535 = about 65528, so 40000 cannot
    // survive whatever the smoothing does.
    form.TbSigma()->setValue(500);
    EXPECT_DOUBLE_EQ(form.EdSigma()->GetValue(), 37.5);
    EXPECT_NE(Mask().GetValue(3, 1), 40000);
    form.reject();
    EXPECT_EQ(Mask().GetValue(1, 1), 66);
    EXPECT_EQ(Mask().GetValue(3, 1), 40000);
}

TEST_F(MaskSmoothDialog, ABackupOfAnotherSizeIsReportedAndTheMaskKept) {
    TQMask other;
    other.SetSize(5, 5);
    other.Allocate();
    // There is one backup for all masks, so this 5 x 5 one replaces the 8 x 6 one from SetUp.
    other.SaveBackup();
    // Set up before the form is shown, because showing it already computes and reports.
    TMessageRecorder messages;
    TFormMaskSmooth form(*document);
    form.show();
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Mask Gauss Size");
    // A value of 66 shows that nothing was written; a computation would have cleared it.
    EXPECT_EQ(Mask().GetValue(1, 1), 66);
    form.hide();
}
