/*
 * Exercises the 15 by 15 kernel editor and the iterative deconvolution dialog that uses the same
 * kernel. The grid shows its top row first, while the kernel store counts from the bottom left
 * cell, so grid row r matches store row 14 - r. The store is global and outlives the dialogs,
 * which lets one dialog pick up the kernel of the last one and obliges both fixtures to reset it.
 * The deconvolution tests compute their expected image before the dialog runs, because a run
 * overwrites the document's image.
 */
#include "dialogs/filters/ConvolutionKernel.h"
#include "dialogs/filters/fConvolution.h"
#include "dialogs/filters/fDeconv.h"
#include "core/LibThreads.h"
#include "engine/IPDeconvolution.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/dialogs/LiveDialogSupport.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCGauge.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>

#include <sstream>

namespace {

struct ConvolutionDialog : LiveDialogFixture, ::testing::Test {
    ConvolutionDialog() {
        KernelStore() = TKernelStore{};
        // Questions for a number are answered with ask.Answer, so a test sets it before pressing
        // the button that asks.
        DocumentServices().Ask = &ask;
    }

    // As the command shows it.
    std::unique_ptr<TFormConvolution> Shown(TVelmoDocument& document, bool deconvolution = false) {
        auto form = std::make_unique<TFormConvolution>();
        // The mode has to be chosen before the dialog is shown.
        form->Prepare(document, deconvolution, deconvolution ? 1 : 4);
        form->show();
        return form;
    }

    // Compares cells as text, so the number format is checked along with the value.
    static std::string Cell(const TFormConvolution& form, int row, int column) {
        return form.GridTexts()[row][column];
    }

    TAnsweringAsk ask;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A newline at the end of the text adds no empty line, which the line count in the save test
    // relies on.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A star on a sky of 100 whose right side is brighter than its left, so its turn shows.
TVelmoDocument& StarDocument(LiveDialogFixture& fixture) {
    TVelmoDocument& document = fixture.Windowed(60, 50);
    TQImage& image = document.Image();
    image.Fill(100);
    image.SetPixel(30, 25, 1000);
    image.SetPixel(31, 25, 600);
    image.SetPixel(29, 25, 300);
    image.SetPixel(30, 26, 500);
    // This pixel lies just right of the selection used in the PSF test. It is well above the sky,
    // so reading it by mistake would show up as 300 instead of 0.
    image.SetPixel(33, 25, 400);
    return document;
}

} // namespace

TEST_F(ConvolutionDialog, TheFirstDialogShowsTheIdentityAndTheNextOneTheLastKernel) {
    TVelmoDocument& document = Textured();
    {
        // The inner block destroys the first dialog before the second is made, so the kernel can
        // only travel through the store.
        const auto first = Shown(document);
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < 15; ++c) EXPECT_EQ(Cell(*first, r, c), r == 7 && c == 7 ? "1" : "0");
        first->ValGrid()->item(0, 2)->setText("2.5");
        first->ButOkClick();
    }
    EXPECT_EQ(KernelStore().Kernel[14 * 15 + 2], 2.5f);
    // Grid cell (0, 2) is store index 14 * 15 + 2 = 212. A half turn maps index i to 224 - i, here
    // 12.
    EXPECT_EQ(KernelStore().KernelRotated[224 - (14 * 15 + 2)], 2.5f);
    EXPECT_EQ(KernelStore().KernelUsed[14 * 15 + 2], 1);
    EXPECT_EQ(ScratchPlane().GetPixel(2, 0), 2.5f);
    const auto second = Shown(document);
    EXPECT_EQ(Cell(*second, 0, 2), "2.5");
    EXPECT_EQ(Cell(*second, 7, 7), "1");
}

TEST_F(ConvolutionDialog, GaussWithSigmaPointSevenIsAHundredAtTheCentreAndZeroAFewCellsOut) {
    const auto form = Shown(Textured());
    ask.Answer = 0.7;
    form->ButGaussClick();
    EXPECT_EQ(Cell(*form, 7, 7), "100");
    // Cells hold 100 * exp(-d2 / (2 * 0.7 * 0.7)) as whole numbers: 36 for a squared distance of 1
    // and 13 for 2. Three cells out, about 0.01 is left, which shows as 0.
    EXPECT_EQ(Cell(*form, 7, 8), "36");
    EXPECT_EQ(Cell(*form, 6, 8), "13");
    EXPECT_EQ(Cell(*form, 7, 10), "0");
    EXPECT_EQ(Cell(*form, 0, 0), "0");
    EXPECT_FALSE(form->ResultCurrent());
}

TEST_F(ConvolutionDialog, SaveThenOpenKeepsTheGridWithTheBottomLeftCellFirst) {
    const auto form = Shown(Textured());
    form->ValGrid()->item(14, 0)->setText("2.5");
    form->ValGrid()->item(0, 14)->setText("-3");
    form->ValGrid()->item(3, 4)->setText("1.23456789");
    const TKernelGrid before = form->GridTexts();
    TFakeFileDialogs files;
    files.FileName = TemporaryPath("kernel.cnv");
    form->ButSaveClick();
    const std::vector<std::string> lines = Lines(ReadBytes(files.FileName));
    // Three header lines are followed by 15 * 15 = 225 values, one to a line.
    ASSERT_EQ(lines.size(), 228u);
    EXPECT_EQ(lines[0] + lines[1] + lines[2], "1515MONO");
    EXPECT_EQ(lines[3], "2.5");
    EXPECT_EQ(lines[227], "-3");
    // Clearing the grid first makes sure that the values compared below come from the file.
    form->ButResetClick();
    form->ButOpenClick();
    TKernelGrid expected = before;
    // Values are written with six significant digits, so this cell alone comes back changed.
    expected[3][4] = "1.23457";
    EXPECT_EQ(form->GridTexts(), expected);
}

TEST_F(ConvolutionDialog, ASmallerFileFillsItsCornerAndAnUnreadableOneChangesNothing) {
    const auto form = Shown(Textured());
    TFakeFileDialogs files;
    files.FileName = TemporaryPath("small.cnv");
    std::string text = "5\n5\nMONO\n";
    for (int i = 1; i <= 25; ++i) text += std::to_string(i) + "\n";
    WriteBytes(files.FileName, text);
    form->ButOpenClick();
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 15; ++c) {
            const int y = 14 - r;
            // The first value goes to the bottom left cell: (14, 0) holds 1 and (10, 4) holds 25.
            // Cells beyond the file become 0, including the centre 1 of the identity.
            EXPECT_EQ(Cell(*form, r, c), c < 5 && y < 5 ? std::to_string(y * 5 + c + 1) : "0") << r << " " << c;
        }
    const TKernelGrid before = form->GridTexts();
    WriteBytes(files.FileName, "not a kernel\n");
    form->ButOpenClick();
    EXPECT_EQ(form->GridTexts(), before);
}

TEST_F(ConvolutionDialog, GetPsfSamplesTheSelectionTurnedAndZeroOutsideIt) {
    TVelmoDocument& document = StarDocument(*this);
    const auto form = Shown(document);
    document.SetSelectionRect(27, 32, 23, 27);
    form->ButPsfClick();
    // Centre (29, 25): the pixel right of it lies left of the centre cell, the one above it lower.
    EXPECT_EQ(Cell(*form, 7, 7), "200");
    // Column c reads x = 29 + 7 - c, so column 6 holds the peak at x = 30. The sky of 100 is taken
    // off: 1000 - 100 = 900.
    EXPECT_EQ(Cell(*form, 7, 6), "900");
    EXPECT_EQ(Cell(*form, 7, 5), "500");
    // Row r reads y = 25 + r - 7, so row 8 holds the pixel at (30, 26): 500 - 100 = 400.
    EXPECT_EQ(Cell(*form, 8, 6), "400");
    EXPECT_EQ(Cell(*form, 7, 3), "0") << "(33, 25) lies outside the selection";
    EXPECT_EQ(Cell(*form, 7, 11), "0");
    EXPECT_EQ(Cell(*form, 0, 0), "0");
    // The sampled kernel reaches the store at once, without OK. Grid row 8 is store row 14 - 8 =
    // 6.
    EXPECT_EQ(KernelStore().Kernel[6 * 15 + 6], 400);
    EXPECT_TRUE(Boxes.empty());
    document.SetSelectionKind(skNone);
    form->ButPsfClick();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Velmorix|No rectangle selected for the PSF");
    // Without a selection the sampled kernel does not linger: the centre is back to 1.
    EXPECT_EQ(Cell(*form, 7, 7), "1");
    // A rectangle drawn in mask mode is a mask shape: the message says so.
    document.Image().GetMask().Allocate();
    form->ButPsfClick();
    ASSERT_EQ(Boxes.size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(Boxes[1].rfind("Velmorix|No rectangle selected for the PSF\r", 0), 0u) << Boxes[1];
    EXPECT_NE(Boxes[1].find("mask shape"), std::string::npos) << Boxes[1];
}

TEST_F(ConvolutionDialog, RotateTurnsTheGridAndTheKeyFilterRefusesLetters) {
    const auto form = Shown(Textured());
    form->ValGrid()->item(0, 1)->setText("4");
    form->ButRotateClick();
    // A half turn sends (r, c) to (14 - r, 14 - c), so (0, 1) lands on (14, 13).
    EXPECT_EQ(Cell(*form, 14, 13), "4");
    EXPECT_EQ(Cell(*form, 0, 1), "0");
    // The second argument is the decimal separator in use, which is turned into a point. A comma
    // that is not the separator is refused with 0, as is the e of an exponent.
    EXPECT_EQ(FilterKernelKey(',', ','), '.');
    EXPECT_EQ(FilterKernelKey('7', ','), '7');
    EXPECT_EQ(FilterKernelKey('-', '.'), '-');
    EXPECT_EQ(FilterKernelKey('\b', '.'), '\b');
    EXPECT_EQ(FilterKernelKey('e', '.'), 0);
    EXPECT_EQ(FilterKernelKey(',', '.'), 0);
}

TEST_F(ConvolutionDialog, APreviewIsCurrentUntilTheKernelChanges) {
    TVelmoDocument& document = Textured();
    document.SaveUndo();
    auto original = Copy(document.Image());
    const auto form = Shown(document);
    EXPECT_FALSE(form->ButCompare()->isVisible());
    // The identity alone would reproduce the image; a second 1 beside the centre makes the preview
    // differ.
    form->ValGrid()->item(7, 8)->setText("1");
    form->ButPreviewClick();
    EXPECT_TRUE(form->ResultCurrent());
    EXPECT_TRUE(form->ButCompare()->isVisible());
    EXPECT_FALSE(SameImage(document.Image(), *original));
    form->ValGrid()->item(7, 6)->setText("1");
    EXPECT_FALSE(form->ResultCurrent());
}

TEST_F(ConvolutionDialog, TheLevelIsAskedWhenPressedAndDroppedWhenReleased) {
    const auto form = Shown(Textured(), true);
    EXPECT_FALSE(form->ButPreview()->isVisible());
    ask.Answer = 1000;
    form->ButLevel()->click();
    EXPECT_EQ(form->MinDeconvolutionLevel(), 1000);
    EXPECT_EQ(form->MaxConvolutionLevel(), 1e15f);
    form->ButLevel()->click();
    // The second click lifts the limit by going back to -1e15 instead of asking again.
    EXPECT_EQ(form->MinDeconvolutionLevel(), -1e15f);
}

namespace {

struct DeconvolutionDialog : LiveDialogFixture, ::testing::Test {
    DeconvolutionDialog() {
        KernelStore() = TKernelStore{};
        std::vector<float> box(225, 0.0f);
        // A 3 by 3 box of ones around the centre. It is unchanged by a half turn, so the kernel
        // and its rotated form agree.
        for (int j = 6; j <= 8; ++j)
            for (int k = 6; k <= 8; ++k) box[j * 15 + k] = 1;
        KernelStore().SetKernel(box);
    }
    // The handler is global and refers to a form local to the test body, so it must not outlive
    // the test.
    ~DeconvolutionDialog() { SetProgressHandler(nullptr); }

    // Presses Stop while the first iteration convolves.
    void StopDuringTheFirstIteration(TFormDeconv& form) {
        SetProgressHandler([&form](int, int, int, int) {
            // Progress may be reported from worker threads, but widgets may only be touched on the
            // main thread. Returning true lets the convolution go on, so the stop takes effect
            // after a whole iteration.
            if (IsMainThread()) form.ButCaClick();
            return true;
        });
    }

    // The estimate after n iterations of Richardson-Lucy on the image.
    static std::unique_ptr<TQImage> Expected(const TQImage& image, int n) {
        auto estimate = Copy(image), observed = Copy(image);
        const TKernelStore& s = KernelStore();
        Deconvolve(TDeconvolutionMethod::RichardsonLucy, *estimate, *observed,
                   {s.Kernel, s.KernelUsed, s.KernelRotated, s.KernelUsedRotated}, n, {});
        return estimate;
    }
};

} // namespace

TEST_F(DeconvolutionDialog, StopThenOkKeepsThePartialResult) {
    TVelmoDocument& document = Textured();
    // One iteration, although 20 are requested below: the stop arrives during the first one, which
    // is still completed.
    const auto expected = Expected(document.Image(), 1);
    TFormDeconv form;
    form.Prepare(document, 1);
    form.EdIter()->SetValue(20);
    form.show();
    StopDuringTheFirstIteration(form);
    form.ButOkClick();
    EXPECT_TRUE(form.isVisible()) << "a stopped run keeps the dialog open";
    EXPECT_EQ(form.ButCa()->text(), "Cancel");
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    form.ButOkClick();
    // The stopping handler is still installed, so another run would have been stopped and kept the
    // dialog open. Accepted shows that this OK only closes.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.IterationsRan());
}

TEST_F(DeconvolutionDialog, StopThenCancelAnswersCancelAfterADriverRan) {
    TVelmoDocument& document = Textured();
    TFormDeconv form;
    form.Prepare(document, 2);
    form.show();
    StopDuringTheFirstIteration(form);
    form.ButOkClick();
    // The first cancel click, made by the handler, merely stopped the run; this one closes the
    // dialog.
    form.ButCaClick();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Rejection does not clear this answer, so a caller can tell that the image was changed and
    // has to be restored.
    EXPECT_TRUE(form.IterationsRan());
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
}

TEST_F(DeconvolutionDialog, AFinishedRunClosesWithOkAndTheValuesAreRemembered) {
    TVelmoDocument& document = Textured();
    const auto expected = Expected(document.Image(), 3);
    {
        TFormDeconv form;
        EXPECT_FALSE(form.IterationsRan());
        form.Prepare(document, 1);
        EXPECT_EQ(form.windowTitle(), "Richardson Lucy");
        form.EdIter()->SetValue(3);
        form.CbPreview()->setChecked(false);
        form.show();
        form.ButOkClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // The gauge advances twice per iteration: 3 * 2 = 6.
        EXPECT_EQ(form.Gauge()->Progress(), 6);
    }
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    TFormDeconv next;
    // A new form starts with these values although the old one is gone, so they are kept outside
    // the form.
    EXPECT_EQ(next.EdIter()->AsInteger(), 3);
    EXPECT_FALSE(next.CbPreview()->isChecked());
    next.EdIter()->SetValue(50);
    next.CbPreview()->setChecked(true);
    next.done(QDialog::Rejected);
}
