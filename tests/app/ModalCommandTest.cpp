/*
 * Drives a TQZMasterModalCommand with scripted dialogs and checks what becomes of the document,
 * the undo image and the message boxes. A test puts a factory or a function into DialogServices()
 * and calls the command, which fetches its dialog there and commits, rolls back or refuses
 * according to the answer. Fakes that the command owns and destroys keep their records in static
 * members, so the tests can read them afterwards. Images are compared with copies taken before the
 * call. Where a real modal form is shown, a queued timer operates it from inside its event loop.
 */
#include "app/commands/uModalCommand.h"
#include "app/smalldialogs/fPrint.h"
#include "app/smalldialogs/fRect.h"
#include "app/uProgramForms.h"
#include "app/commands/uLiveFilter.h"
#include "dialogs/filters/ConvolutionKernel.h"
#include "dialogs/filters/fConvolution.h"
#include "dialogs/filters/fGauss.h"
#include "dialogs/combine/fMosaic.h"
#include "dialogs/combine/uCombineDialogs.h"
#include "dialogs/uDialogServices.h"
#include "engine/IPConvolve.h"
#include "core/ImaFitsHeader.h"
#include "tests/app/AppTestSupport.h"
#include "tests/engine/AstrometryTestSupport.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QTimer>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The kernel editor as the user leaves it: confirmed or not, with an identity or a box kernel.
class TFakeKernelDialog : public TKernelDialog {
public:
    // The default level of -1e15 lies below any real pixel, so no pixel is given back after a
    // deconvolution unless a test passes a higher one.
    explicit TFakeKernelDialog(bool confirm, bool box = false, float level = -1e15f) : confirm_(confirm), level_(level) {
        kernel_.fill(0);
        used_.fill(0);
        for (int j = 6; j <= (box ? 8 : 6); ++j)
            for (int k = 6; k <= (box ? 8 : 6); ++k) {
                // The kernel is 15 by 15, stored row by row. For the box, j and k run from 6 to 8
                // without an offset and fill indices 96 to 128, a 3 by 3 block around the centre.
                // For the identity, both stay at 6 and the offset of 1 gives 7 * 15 + 7 = 112, the
                // centre itself.
                kernel_[(j + (box ? 0 : 1)) * 15 + k + (box ? 0 : 1)] = 1;
                used_[(j + (box ? 0 : 1)) * 15 + k + (box ? 0 : 1)] = 1;
            }
    }
    bool Execute(TVelmoDocument&, bool, int) override {
        ++Executed;
        return confirm_;
    }
    bool ResultCurrent() const override { return false; }
    std::span<const float> Kernel() const override { return kernel_; }
    std::span<const uint8_t> KernelUsed() const override { return used_; }
    float MaxConvolutionLevel() const override { return 1e15f; }
    float MinDeconvolutionLevel() const override { return level_; }
    // Static because the command destroys the dialog before the test can look. It counts on from
    // one test to the next, so a test must set it to 0 first.
    static inline int Executed = 0;

private:
    bool confirm_;
    float level_;
    std::array<float, 225> kernel_{};
    std::array<uint8_t, 225> used_{};
};

// An iterative deconvolution closed before or after one "iteration" that saves the observed
// image and changes the estimate, as the drivers do; with Cancel unless confirmed.
class TFakeDeconvolution : public TDeconvolutionDialog {
public:
    // run and confirm are separate, so a test can close the dialog before any iteration, cancel it
    // after one, or confirm it.
    explicit TFakeDeconvolution(bool run, bool confirm = false) : run_(run), confirm_(confirm) {}
    bool Execute(TVelmoDocument& document, int) override {
        if (run_) {
            // The undo copy must be taken before the fill, since the command finds the observed
            // pixels there when it rolls back or restores the low ones.
            document.Image().SaveUndo();
            document.Image().Fill(5000);
        }
        return confirm_;
    }
    bool IterationsRan() const override { return run_; }

private:
    bool run_;
    bool confirm_;
};

// Takes the starting shift from the command and reports another one as chosen, so the two can be
// checked separately.
class TFakeBlink : public TBlinkWindow {
public:
    TFakeBlink(bool keep, int dx, int dy) : keep_(keep), dx_(dx), dy_(dy) {}
    void Execute(TVelmoDocument&, TVelmoDocument&, int dx, int dy, bool) override {
        StartX = dx;
        StartY = dy;
    }
    bool KeepChanges() const override { return keep_; }
    void ChosenShift(int& dx, int& dy) const override {
        dx = dx_;
        dy = dy_;
    }
    // 99 is a shift no test passes, so a 0 found here proves that Execute ran and was given 0.
    static inline int StartX = 99, StartY = 99;

private:
    bool keep_;
    int dx_, dy_;
};

class TFakeBlooming : public TBloomingDialog {
public:
    TFakeBlooming(bool automatic, double level) : automatic_(automatic), level_(level) {}
    double Level() const override { return level_; }
    void SetLevel(double level) override { level_ = level; }
    bool Execute() override {
        // Copied out at the moment of Execute, after the command had its chance to call SetLevel.
        // The fake itself is gone when the test reads the value.
        if (Preset != nullptr) *Preset = level_;
        return true;
    }
    double* Preset = nullptr;
    bool Automatic() const override { return automatic_; }
    bool Vertical() const override { return true; }

private:
    bool automatic_;
    double level_;
};

// The two-image dialog as the user leaves it; it records the image it was shown.
class TFakeTwoImageDialog : public TTwoImageDialog {
public:
    explicit TFakeTwoImageDialog(bool confirm) : confirm_(confirm) {}
    bool Execute(TVelmoDocument& document, TVelmoDocument&) override {
        // A copy is needed because the command may roll the document back as soon as the dialog
        // returns.
        Shown = LiveDialogFixture::Copy(document.Image());
        return confirm_;
    }
    // Keeps its picture until someone resets it. A test that expects no dialog relies on finding
    // it empty.
    static inline std::unique_ptr<TQImage> Shown;

private:
    bool confirm_;
};

// Empties the dialog services before and after each test. The factories capture locals of the test
// body, so none of them may stay behind.
struct ModalCommand : LiveDialogFixture, ::testing::Test {
    ModalCommand() { DialogServices() = TDialogServices{}; }
    ~ModalCommand() { DialogServices() = TDialogServices{}; }
    TQZMasterModalCommand command;
};

} // namespace

TEST_F(ModalCommand, ConvolutionCancelledLeavesTheDocumentAsItWas) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    // The box kernel would visibly change the image; with the identity, a convolution applied by
    // mistake could pass unnoticed.
    DialogServices().Kernel = [] { return std::make_unique<TFakeKernelDialog>(false, true); };
    command.Convolution(&document);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_FALSE(document.IsModified());
}

TEST_F(ModalCommand, ConvolutionConfirmedAppliesTheKernelAndCommits) {
    TVelmoDocument& document = Textured();
    auto source = Copy(document.Image());
    auto expected = Copy(document.Image());
    TFakeKernelDialog box(true, true);
    // The expected image comes straight from the filter, with the kernel, level and used flags
    // that the confirmed dialog will report, so the command must pass all three on unchanged.
    Conv15Filter(*expected, *source, box.Kernel(), 1e15f, box.KernelUsed());
    expected->CalcMinMax();
    DialogServices().Kernel = [] { return std::make_unique<TFakeKernelDialog>(true, true); };
    command.Convolution(&document);
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    EXPECT_TRUE(document.IsModified());
}

TEST_F(ModalCommand, ConvolutionIsRefusedWhileALiveDialogIsOpen) {
    TVelmoDocument& document = Textured();
    // Earlier tests have raised this static count already.
    TFakeKernelDialog::Executed = 0;
    DialogServices().Kernel = [] { return std::make_unique<TFakeKernelDialog>(true); };
    TFormGauss* gauss = Open<TFormGauss>(document);
    command.Convolution(&document);
    // Both commands must refuse before they make the kernel dialog; that is why the count is
    // checked and not the image.
    command.Deconvolution(1, &document);
    EXPECT_EQ(TFakeKernelDialog::Executed, 0);
    // Closes the live dialog, so it does not stay open and block the commands of later tests.
    gauss->ButCaClick();
}

TEST_F(ModalCommand, DeconvolutionCancelledInTheKernelDialogMakesNoUndoCopy) {
    TVelmoDocument& document = Textured();
    DialogServices().Kernel = [] { return std::make_unique<TFakeKernelDialog>(false); };
    // Two methods are tried, 1 and 3, since the cancel in the kernel dialog must hold whichever
    // deconvolution follows.
    for (int method : {1, 3}) {
        command.Deconvolution(method, &document);
        EXPECT_NE(UndoImage().Id(), document.Image().Id());
    }
}

TEST_F(ModalCommand, DeconvolutionClosedBeforeAnyIterationChangesNothing) {
    TVelmoDocument& other = Textured(20, 20);
    // Gives the single undo image to another document first. A command that saves its own copy too
    // early would destroy that document's undo.
    other.SaveUndo();
    auto otherCopy = Copy(UndoImage());
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    DialogServices().Kernel = [] { return std::make_unique<TFakeKernelDialog>(true); };
    DialogServices().Deconvolution = [] { return std::make_unique<TFakeDeconvolution>(false); };
    command.Deconvolution(0, &document);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_EQ(UndoImage().Id(), other.Image().Id());
    // The Id alone could stay right while the pixels were overwritten, so the content is compared
    // as well.
    EXPECT_TRUE(SameImage(UndoImage(), *otherCopy));
}

TEST_F(ModalCommand, DeconvolutionCancelledAfterARunBringsBackTheObservedImage) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    DialogServices().Kernel = [] { return std::make_unique<TFakeKernelDialog>(true); };
    DialogServices().Deconvolution = [] { return std::make_unique<TFakeDeconvolution>(true); };
    command.Deconvolution(2, &document);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    // The rollback also uses up the undo copy: an Id of 0 belongs to no document, so a second undo
    // cannot bring the estimate back.
    EXPECT_EQ(UndoImage().Id(), 0);
    EXPECT_FALSE(document.IsModified());
}

TEST_F(ModalCommand, AConfirmedDeconvolutionGivesBackThePixelsObservedBelowTheLevel) {
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    // The level of 1000 splits the picture: pixels observed below it must survive the
    // deconvolution.
    DialogServices().Kernel = [] { return std::make_unique<TFakeKernelDialog>(true, false, 1000.0f); };
    DialogServices().Deconvolution = [] { return std::make_unique<TFakeDeconvolution>(true, true); };
    command.Deconvolution(1, &document);
    for (int y = 0; y < document.Height(); ++y)
        for (int x = 0; x < document.Width(); ++x) {
            const float observed = original->Plane1().GetPixel(x, y);
            // The fake estimate is a flat 5000, so each pixel shows its source. One observed at
            // 800 must come back as 800, and one observed at 1000 or 1200 must be 5000, since the
            // comparison is strict.
            EXPECT_EQ(document.Image().Plane1().GetPixel(x, y), observed < 1000 ? observed : 5000.0f);
        }
    EXPECT_TRUE(document.IsModified());
}

TEST_F(ModalCommand, OkRightAfterAnUnchangedPreviewConvolvesOnce) {
    // Clears the kernel remembered from earlier dialogs, so the form starts from its default and
    // the test has to type only one value.
    KernelStore() = TKernelStore{};
    TVelmoDocument& document = Textured();
    auto once = Copy(document.Image());
    std::array<float, 225> kernel{};
    std::array<uint8_t, 225> used{};
    // Index 112 is row 7, column 7, the centre, and 113 is row 7, column 8, its right neighbour.
    // The form below gets only the neighbour typed in, so the expected kernel counts on the centre
    // holding 1 from the start.
    kernel[112] = kernel[113] = 1;
    used[112] = used[113] = 1;
    Conv15Filter(*once, *Copy(document.Image()), kernel, 1e15f, used);
    DialogServices().Kernel = [] {
        auto form = std::make_unique<TFormConvolution>();
        TFormConvolution* shown = form.get();
        // Passing the form as context drops the call if the form is destroyed before the timer
        // fires.
        QTimer::singleShot(0, shown, [shown] {
            shown->ValGrid()->item(7, 8)->setText("1");
            // Preview and OK follow each other with no edit between them. This is the case in
            // which the command can take over the preview's result as it stands.
            shown->ButPreviewClick();
            shown->ButOkClick();
        });
        return form;
    };
    // The dialog's preview runs under the command's silent progress; a convolution after it would
    // report here.
    int reports = 0;
    const TScopedProgressHandler counting([&reports](int, int, int, int) {
        ++reports;
        return true;
    });
    command.Convolution(&document);
    EXPECT_EQ(reports, 0);
    // Collects the largest difference over all pixels. A second convolution would widen the blur
    // and show up here as well as in the progress count.
    double fromOnce = 0;
    for (int y = 0; y < document.Height(); ++y)
        for (int x = 0; x < document.Width(); ++x)
            fromOnce = std::max<double>(fromOnce, std::fabs(document.Image().Plane1().GetPixel(x, y) -
                                                            once->Plane1().GetPixel(x, y)));
    // The preview's data range may round the pixels.
    EXPECT_LE(fromOnce, 0.5);
    EXPECT_TRUE(document.IsModified());
}

TEST_F(ModalCommand, WienerWithTheIdentityKernelCommitsItsResult) {
    TVelmoDocument& document = Textured(64, 64);
    // The scratch plane gets the same identity kernel as the fake dialog reports: 15 by 15 with a
    // single 1 in the middle.
    ScratchPlane().SetSize(15, 15);
    ScratchPlane().Fill(0);
    ScratchPlane().SetPixel(7, 7, 1);
    DialogServices().Kernel = [] { return std::make_unique<TFakeKernelDialog>(true); };
    // Method 3 is the one that runs without an iteration dialog: no Deconvolution factory is
    // installed here, and the result is committed all the same.
    command.Deconvolution(3, &document);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
}

TEST_F(ModalCommand, MosaicWithoutAPointOnTheSecondImageShowsTheMessageAndCreatesNothing) {
    TVelmoDocument& first = Textured();
    TVelmoDocument& second = Textured();
    // Only the first image gets its point, so the check must look at both images and not just at
    // the active one.
    first.SelectPoint(5, 5);
    int opened = 0;
    DialogServices().OpenMosaic = [&](TVelmoDocument&, TVelmoDocument&, TVelmoDocument&) { ++opened; };
    const int32_t before = DocumentCounter();
    command.Mosaic(&first, &second);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Mosaic|Please select a reference point on both images.");
    // The document counter shows that not even a temporary mosaic document was made before the
    // refusal.
    EXPECT_EQ(DocumentCounter(), before);
    EXPECT_EQ(opened, 0);
}

TEST_F(ModalCommand, MosaicWithBothPointsOpensTheDialogOnANewDocument) {
    TVelmoDocument& first = Textured(40, 30);
    TVelmoDocument& second = Textured(40, 30);
    first.SelectPoint(30, 10);
    second.SelectPoint(5, 10);
    TVelmoDocument* mosaic = nullptr;
    DialogServices().OpenMosaic = [&](TVelmoDocument& a, TVelmoDocument& b, TVelmoDocument& m) {
        EXPECT_EQ(&a, &first);
        EXPECT_EQ(&b, &second);
        mosaic = &m;
    };
    command.Mosaic(&first, &second);
    ASSERT_NE(mosaic, nullptr);
    // The reference points must fall on each other: column 30 of the first on column 5 of the
    // second. The second image therefore starts at column 25 and ends at 25 + 40 = 65. Both points
    // lie in row 10, so the height stays 30.
    EXPECT_EQ(mosaic->Width(), 65);
    EXPECT_EQ(mosaic->Height(), 30);
    EXPECT_TRUE(Boxes.empty());
}

// Two solved fields of one sky (tests/data/astrometry/mosaic_fields.values, astropy): the mosaic's
// solution and its WCS cards are the first field's moved to where that field lies in the mosaic,
// so its pixels get astropy's sky positions.
TEST_F(ModalCommand, MosaicOfSolvedFieldsKeepsTheSkyOfItsPixels) {
    std::map<std::string, std::vector<double>> fields, marks;
    std::vector<std::array<double, 4>> sky;
    for (const auto& line : ReadValueLines("mosaic_fields.values")) {
        std::vector<double> numbers;
        // A "sky" line has only its tag before the numbers, the other kinds have a tag and a field
        // name, so the numbers start at word 1 or word 2.
        for (size_t i = line[0] == "sky" ? 1 : 2; i < line.size(); ++i) numbers.push_back(std::stod(line[i]));
        if (line[0] == "field") fields[line[1]] = numbers;
        else if (line[0] == "mark") marks[line[1]] = numbers;
        else if (line[0] == "sky") sky.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
    }
    // Guards against a missing or shortened data file, with which the loops below would run over
    // nothing and pass.
    ASSERT_EQ(fields.size(), 2u);
    ASSERT_EQ(sky.size(), 6u);
    std::map<std::string, TVelmoDocument*> documents;
    for (const auto& [name, f] : fields) {
        TVelmoDocument& document = Textured(160, 120);
        document.Image().WriteGeometry();
        TFitsStrings& header = document.Image().Header();
        SetFitsString(header, "CTYPE1", "RA---TAN", true);
        SetFitsString(header, "CTYPE2", "DEC--TAN", true);
        const char* const keys[] = {"CRPIX1", "CRPIX2", "CRVAL1", "CRVAL2", "CD1_1", "CD1_2", "CD2_1", "CD2_2"};
        // The eight numbers of a field line must stand in the order of keys. f[0] and f[1] are the
        // reference pixel, which the check on the mosaic's header uses again.
        for (int k = 0; k < 8; ++k) SetFitsReal(header, keys[k], f[k], true);
        // Turns the cards just written into the image's solution; without this call the document
        // would have a header but no valid astrometry.
        document.Image().ReadSolution();
        ASSERT_TRUE(document.Image().AstroValid);
        document.SelectPoint(static_cast<int>(marks[name][0]), static_cast<int>(marks[name][1]));
        documents[name] = &document;
    }
    TVelmoDocument* mosaic = nullptr;
    DialogServices().OpenMosaic = [&](TVelmoDocument&, TVelmoDocument&, TVelmoDocument& m) { mosaic = &m; };
    command.Mosaic(documents["a"], documents["b"]);
    ASSERT_NE(mosaic, nullptr);
    // Field a moves 100 columns to the right, so the width is 160 + 100. The fields are also
    // offset by 6 rows, which gives 120 + 6.
    EXPECT_EQ(mosaic->Width(), 260);
    EXPECT_EQ(mosaic->Height(), 126);
    // The header alone, as another program reads the saved file, tells the same sky.
    TQImage fromHeader;
    fromHeader.Allocate(260, 126, false);
    // Only the header is copied, and the solution is read from it anew, so a mosaic whose solution
    // was moved but whose cards were not would fail here.
    fromHeader.Header() = mosaic->Image().Header();
    fromHeader.ReadSolution();
    // The reference pixel moves with field a: 100 columns on, and no rows. The 6 extra rows of the
    // mosaic therefore lie on the side where they do not change a's row numbers.
    EXPECT_DOUBLE_EQ(GetFitsReal(fromHeader.Header(), "CRPIX1"), fields["a"][0] + 100);
    EXPECT_DOUBLE_EQ(GetFitsReal(fromHeader.Header(), "CRPIX2"), fields["a"][1]);
    for (const auto& [x, y, ra, dec] : sky)
        for (const TQImage* image : {&mosaic->Image(), &fromHeader}) {
            double r = 0, d = 0;
            image->PixelToSky(x, y, r, d);
            EXPECT_NEAR(r, ra, 2e-6) << x << " " << y;
            EXPECT_NEAR(d, dec, 2e-6) << x << " " << y;
        }
}

TEST_F(ModalCommand, Blink2WithKeepChangesAndAZeroShiftLeavesTheImage) {
    TVelmoDocument& first = Textured();
    TVelmoDocument& second = Textured();
    auto original = Copy(first.Image());
    // The user asks to keep the changes, but a shift of (0, 0) is none, so the document must not
    // be marked as modified.
    DialogServices().Blink = [] { return std::make_unique<TFakeBlink>(true, 0, 0); };
    command.Blink2(&first, &second, false);
    EXPECT_TRUE(SameImage(first.Image(), *original));
    EXPECT_FALSE(first.IsModified());
    EXPECT_EQ(TFakeBlink::StartX, 0);
}

TEST_F(ModalCommand, Blink2KeepingAShiftMovesTheImageBack) {
    TVelmoDocument& first = Textured();
    TVelmoDocument& second = Textured();
    const float at = first.Image().Plane1().GetPixel(10, 10);
    DialogServices().Blink = [] { return std::make_unique<TFakeBlink>(true, 2, 1); };
    command.Blink2(&first, &second, false);
    // The chosen shift (2, 1) is applied with its sign reversed: the value from (10, 10) is found
    // at (10 - 2, 10 - 1) = (8, 9).
    EXPECT_EQ(first.Image().Plane1().GetPixel(8, 9), at);
    EXPECT_TRUE(first.IsModified());
}

// A level below the sky leaves a star alone; "Automatic" takes each star's own centre instead.
TEST_F(ModalCommand, RemoveBloomingIgnoresTheLevelOnlyWhenAutomatic) {
    for (bool automatic : {true, false}) {
        TVelmoDocument& document = Textured();
        document.SelectPoint(5, 4);
        auto original = Copy(document.Image());
        // The level is 1 in both rounds, so the automatic flag alone decides whether the star is
        // changed.
        DialogServices().Blooming = [automatic] { return std::make_unique<TFakeBlooming>(automatic, 1); };
        command.RemoveBlooming(&document);
        EXPECT_EQ(SameImage(document.Image(), *original), !automatic) << automatic;
        // Holds in both rounds: a confirmed dialog commits even when the level left all pixels as
        // they were.
        EXPECT_TRUE(document.IsModified());
    }
}

TEST_F(ModalCommand, RemoveBloomingPresetsTheDataMaximum) {
    TVelmoDocument& document = Textured();
    document.SelectPoint(5, 4);
    double preset = 0;
    DialogServices().Blooming = [&preset] {
        // Made with level 0, so the maximum found in preset can only have come from the command's
        // call to SetLevel.
        auto dialog = std::make_unique<TFakeBlooming>(false, 0);
        dialog->Preset = &preset;
        return dialog;
    };
    command.RemoveBlooming(&document);
    EXPECT_EQ(preset, document.Image().Maximum);
}

TEST_F(ModalCommand, RemoveBloomingWithoutMarksIsRefused) {
    TVelmoDocument& document = Textured();
    DialogServices().Blooming = [] { return std::make_unique<TFakeBlooming>(true, 0); };
    command.RemoveBlooming(&document);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Remove blooming|Please select one or more points.");
    // The refusal must come before the undo copy; otherwise the previous undo would be lost for
    // nothing.
    EXPECT_NE(UndoImage().Id(), document.Image().Id());
}

TEST_F(ModalCommand, WeightedAverageShowsThePlainAverageAndCommitsOrRollsBack) {
    for (bool confirm : {true, false}) {
        TVelmoDocument& first = Textured();
        TVelmoDocument& second = Textured();
        // A flat second image differs from the textured first one, so the average cannot be
        // mistaken for either. A pixel of 600, for instance, averages with 1000 to 800.
        second.Image().Plane1().Fill(1000);
        auto original = Copy(first.Image());
        auto average = Copy(first.Image());
        average->AddWeighted(second.Image(), 0.5f, 0.5f);
        DialogServices().WeightedAverage = [confirm] { return std::make_unique<TFakeTwoImageDialog>(confirm); };
        command.WeightedAverage(&first, &second);
        ASSERT_TRUE(TFakeTwoImageDialog::Shown);
        // The document already holds the average while the dialog is open. Confirming keeps it;
        // cancelling must bring the original back.
        EXPECT_TRUE(SameImage(*TFakeTwoImageDialog::Shown, *average)) << confirm;
        EXPECT_EQ(first.IsModified(), confirm);
        if (!confirm) {
            EXPECT_TRUE(SameImage(first.Image(), *original));
        }
        // The record is static: without the reset the next round could pass on the old picture,
        // and the tests that expect no dialog would find one.
        TFakeTwoImageDialog::Shown.reset();
    }
}

TEST_F(ModalCommand, MergeOfImagesOfDifferentSizesIsRefusedAndLeavesTheDocument) {
    TVelmoDocument& first = Textured(40, 30);
    // One row less is enough to be refused; there is no cropping to the common part.
    TVelmoDocument& second = Textured(40, 29);
    auto original = Copy(first.Image());
    DialogServices().Merge = [] { return std::make_unique<TFakeTwoImageDialog>(true); };
    command.Merge(&first, &second);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Merge|Images are not the same size");
    EXPECT_FALSE(TFakeTwoImageDialog::Shown);
    EXPECT_FALSE(first.IsModified());
    EXPECT_TRUE(SameImage(first.Image(), *original));
}

TEST_F(ModalCommand, WeightedAverageWithOneImageIsRefused) {
    TVelmoDocument& document = Textured();
    DialogServices().WeightedAverage = [] { return std::make_unique<TFakeTwoImageDialog>(true); };
    command.WeightedAverage(&document, nullptr);
    ASSERT_EQ(Boxes.size(), 1u);
    // The first 17 characters are the title and the bar. The wording of the message after them is
    // left open.
    EXPECT_EQ(Boxes[0].substr(0, 17), "Weighted average|");
    EXPECT_FALSE(TFakeTwoImageDialog::Shown);
}

TEST_F(ModalCommand, MosaicOpensTheInstalledDialogPreviewedOnceOnTheResult) {
    InstallCombineDialogs();
    TVelmoDocument& first = Textured(40, 30);
    TVelmoDocument& second = Textured(40, 30);
    first.SelectPoint(30, 10);
    second.SelectPoint(5, 10);
    command.Mosaic(&first, &second);
    // The real form is reached through the document services, since the command keeps no pointer
    // that the test could read.
    auto* form = dynamic_cast<TFormMosaic*>(DocumentServices().BoundDialog(TBoundDialog::Mosaic));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Previewed());
    TVelmoDocument* mosaic = form->Document();
    ASSERT_NE(mosaic, nullptr);
    // The first image lies at the left edge of this mosaic, so its corner pixel appears unmoved at
    // (0, 0). This holds only after the preview has filled the new document.
    EXPECT_EQ(mosaic->Image().Plane1().GetPixel(0, 0), first.Image().Plane1().GetPixel(0, 0));
    EXPECT_TRUE(TQZMasterLiveFilter::IsAnyOpen());
    form->ButCaClick();
    // Lets the closing of the form finish before the check that no live dialog is left open.
    Flush();
    EXPECT_FALSE(TQZMasterLiveFilter::IsAnyOpen());
}

namespace {

// The alignment dialog as the user leaves it; its "measurement" is a shift by (2, 1).
class TFakeAlign : public TAlignDialog {
public:
    explicit TFakeAlign(bool confirm) : confirm_(confirm) {}
    bool Execute(TVelmoDocument& target, TVelmoDocument& reference) override {
        Target = &target;
        Reference = &reference;
        return confirm_;
    }
    // Works on whatever image the command passes, so the test can build its expected picture with
    // the same Shift call.
    void ApplyAlignment(TQImage& image) override { image.Shift(true, true, 2, 1); }
    // Only "Align all" matches without showing the dialog.
    bool Match(TVelmoDocument&, TVelmoDocument&) override { return false; }
    // Plain members are enough here, unlike in the fakes above, because the test owns this dialog
    // and only lends it to the command.
    TVelmoDocument* Target = nullptr;
    TVelmoDocument* Reference = nullptr;

private:
    bool confirm_;
};

// Counts its own construction and destruction, which shows whether the command makes a new editor
// for each call and lets go of it.
class TFakeMacroEditor : public TMacroEditorDialog {
public:
    TFakeMacroEditor() { ++Made; }
    ~TFakeMacroEditor() override { ++Released; }
    void Execute(TVelmoDocument* document) override { Bound = document; }
    static inline int Made = 0, Released = 0;
    // Starts at an address that is no document and is only compared. A null found later therefore
    // shows that Execute was really called with null.
    static inline TVelmoDocument* Bound = reinterpret_cast<TVelmoDocument*>(1);
};

} // namespace

TEST_F(ModalCommand, AlignCommitsTheMeasuredShiftOnlyOnOk) {
    // Cancel and OK run through the same checks, with confirm as the expected answer.
    for (bool confirm : {false, true}) {
        TVelmoDocument& document = Textured();
        TVelmoDocument& reference = Textured();
        auto original = Copy(document.Image());
        auto expected = Copy(document.Image());
        expected->Shift(true, true, 2, 1);
        TFakeAlign dialog(confirm);
        DialogServices().Align = [&dialog] { return &dialog; };
        command.Align(&document, &reference);
        EXPECT_EQ(dialog.Target, &document);
        EXPECT_EQ(dialog.Reference, &reference);
        EXPECT_TRUE(SameImage(document.Image(), confirm ? *expected : *original)) << confirm;
        EXPECT_EQ(document.IsModified(), confirm);
        // The undo image belongs to the document exactly when the shift was committed; after a
        // cancel there must be no undo step for it.
        EXPECT_EQ(UndoImage().Id() == document.Image().Id(), confirm);
    }
}

TEST_F(ModalCommand, HistogramStretchIsRefusedWhileALiveDialogIsOpen) {
    TVelmoDocument& document = Textured();
    TFormGauss* gauss = Open<TFormGauss>(document);
    EXPECT_FALSE(command.HistogramStretch(&document));
    // No stretch dialog may be bound either, so the refusal leaves nothing half open behind it.
    EXPECT_EQ(DocumentServices().BoundDialog(TBoundDialog::HistogramStretch), nullptr);
    gauss->ButCaClick();
    // With the live dialog closed, the null document is the reason left for the refusal.
    EXPECT_FALSE(command.HistogramStretch(nullptr));
}

TEST_F(ModalCommand, SelectRectangleStartsFromTheLastOneAndSetsTheSelection) {
    TVelmoDocument& document = Textured(48, 40);
    // The four numbers are left 3, top 30, right 20 and bottom 5. Top is the larger row here, so
    // the form must show 5 as Y1 and 30 as Y2.
    Options().Run.LastSelection = {3, 30, 20, 5};
    // Runs inside the modal loop of the form, which SelectRectangle opens and waits for.
    QTimer::singleShot(0, [] {
        auto* form = dynamic_cast<TFormRect*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->X1(), 3);
        EXPECT_EQ(form->Y1(), 5);
        EXPECT_EQ(form->X2(), 20);
        EXPECT_EQ(form->Y2(), 30);
        // Rows count from 0, so an image 40 high ends at row 39.
        EXPECT_EQ(form->EdY2()->MaxValue(), 39);
        form->EdX2()->SetValue(60); // beyond the image: clamped to its last column
        form->ButOK()->click();
    });
    command.SelectRectangle(&document);
    const TRectEx& rect = document.SelectionRect();
    EXPECT_EQ(rect.Left, 3);
    // The 60 typed in is cut to 47, the last of 48 columns, while the other three sides keep their
    // values.
    EXPECT_EQ(rect.Right, 47);
    EXPECT_EQ(rect.Bottom, 5);
    EXPECT_EQ(rect.Top, 30);
}

TEST_F(ModalCommand, DefineMacroMakesTheEditorForOneUseOnTheActiveDocument) {
    TFakeMacroEditor::Made = TFakeMacroEditor::Released = 0;
    TFakeMacroEditor::Bound = reinterpret_cast<TVelmoDocument*>(1);
    // No factory is installed at this point, so the command must do nothing rather than call an
    // empty function.
    command.DefineMacro();
    EXPECT_EQ(TFakeMacroEditor::Made, 0);
    DialogServices().DefineMacro = [] { return std::make_unique<TFakeMacroEditor>(); };
    command.DefineMacro();
    command.DefineMacro();
    EXPECT_EQ(TFakeMacroEditor::Made, 2);
    // Two calls, two editors made and two destroyed: none is kept for the next use.
    EXPECT_EQ(TFakeMacroEditor::Released, 2);
    // No document is active in this fixture, so the editor is opened with null and must accept
    // that.
    EXPECT_EQ(TFakeMacroEditor::Bound, nullptr);
}

TEST_F(ModalCommand, PrintTitlesAnotherDocumentByItsFileAndKeepsTheTitleTypedForTheSame) {
    TAppHome home;
    QPrinter& printer = ProgramPrinter();
    // Printing to a PDF file needs no real printer and leaves something the test can look for.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = QString::fromStdString(home.root + "view.pdf");
    printer.setOutputFileName(pdf);
    TFormPrint print;
    TFormPrint* previous = ProgramForms().Print.IfMade();
    // The command takes its form from ProgramForms(), so the test's own form is put there. It is a
    // local, so the previous one has to go back before the function ends.
    ProgramForms().Print.Put(&print);
    TVelmoDocument& document = Textured();
    document.SetFileName(home.root + "m31.fit");
    QTimer::singleShot(0, [&print] { print.accept(); });
    command.Print(&document);
    EXPECT_EQ(print.EdTit()->text().toStdString(), home.root + "m31.fit");
    EXPECT_TRUE(QFile::exists(pdf));
    // A title typed by the user. The second call is for the same document and must not replace it
    // with the file name again, even though the first print was accepted and this one is
    // cancelled.
    print.EdTit()->setText("M 31");
    QTimer::singleShot(0, [&print] { print.reject(); });
    command.Print(&document);
    EXPECT_EQ(print.EdTit()->text(), "M 31");
    ProgramForms().Print.Put(previous);
    // The printer is shared by the whole program, so the output file is taken off it again.
    printer.setOutputFileName({});
}
