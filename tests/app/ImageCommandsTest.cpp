#include "app/uQZMaster.h"
#include "core/ImaColor.h"
#include "tests/dialogs/LiveDialogSupport.h"
#include "views/FilterHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace {

// The open images as the commands count them.
class TCountedImages : public TDocumentRegistry {
public:
    TVelmoDocument* ActiveDocument() override { return nullptr; }
    int Count() const override { return Open; }
    TVelmoDocument* FindByTitle(const std::string&) override { return nullptr; }
    TVelmoDocument* FindByChannelLetter(char) override { return nullptr; }
    TVelmoDocument* FindByFileName(const std::string&) override { return nullptr; }
    TVelmoDocument* ChooseSecondImage(TVelmoDocument*, const std::string&) override { return nullptr; }
    void SyncScroll(TVelmoDocument&) override {}
    void PanAll(int, int, bool, TVelmoDocument&) override {}
    void ZoomAll(int, TVelmoDocument&, bool) override {}
    std::vector<std::string> ListTitles() override { return {}; }
    TVelmoDocument* OpenImage(const std::string&, bool) override { return nullptr; }
    int Open = 1;
};

// Answers the size questions with Width x Height and the number questions with Answer, or cancels.
class TSizeAsk : public TAskDialogs {
public:
    bool AskNumber(const std::string&, const std::string&, TAskField& field, bool) override {
        ++Asked;
        field.Value = Answer;
        return Confirm;
    }
    bool AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool) override {
        ++Asked;
        Caption = caption;
        first.Value = Width;
        second.Value = Height;
        return Confirm;
    }
    bool AskThreeNumbers(const std::string&, std::array<TAskField, 3>&) override { return false; }
    bool AskText(const std::string&, std::string&, bool) override { return false; }
    TVelmoDocument* SelectImage(TVelmoDocument*, const std::string&) override { return nullptr; }
    bool Confirm = true;
    double Answer = 0;
    int Width = 10, Height = 8;
    int Asked = 0;
    std::string Caption;
};

struct ImageCommands : LiveDialogFixture, ::testing::Test {
    ImageCommands() {
        DocumentServices().Documents = &images;
        DocumentServices().Ask = &ask;
    }
    // The document the last command made.
    TVelmoDocument* Made() { return factory.Last().Document(); }
    int Windows() const { return factory.Count(); }

    TCountedImages images;
    TSizeAsk ask;
    TQZMasterImage command;
};

} // namespace

TEST_F(ImageCommands, FlipBothTurnsPixelsAndKeepsEachStarOnTheSky) {
    TVelmoDocument& document = Textured(7, 5);
    TQImage& image = document.Image();
    image.AstroValid = true;
    const double solution[8] = {1.2, 0.4, 1e-5, 2e-6, -3e-4, -2e-6, 1e-5, 2e-4};
    std::copy(std::begin(solution), std::end(solution), image.Solution);
    auto before = Copy(image);
    double ra = 0, dec = 0;
    image.PixelToSky(5, 4, ra, dec);
    command.FlipBoth(&document);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(image.Plane1().GetPixel(6 - x, 4 - y), before->Plane1().GetPixel(x, y));
    double ra2 = 0, dec2 = 0;
    image.PixelToSky(1, 0, ra2, dec2);
    EXPECT_NEAR(ra2, ra, 1e-12);
    EXPECT_NEAR(dec2, dec, 1e-12);
    EXPECT_TRUE(document.IsModified());
}

TEST_F(ImageCommands, GreyOfAColourImageWeighsGreenRedAndBlue) {
    TVelmoDocument& document = Textured(6, 4, true);
    auto colour = Copy(document.Image());
    command.SetDataFormat(2, &document);
    ASSERT_FALSE(document.IsColor());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const double expected = 0.59 * colour->Plane1().GetPixel(x, y) + 0.30 * colour->Plane(2)->GetPixel(x, y) +
                                    0.11 * colour->Plane(3)->GetPixel(x, y);
            EXPECT_NEAR(document.Image().Plane1().GetPixel(x, y), std::round(expected), 0.5);
        }
    // The format it already has changes nothing.
    document.SetModified(false);
    command.SetDataFormat(2, &document);
    EXPECT_FALSE(document.IsModified());
}

TEST_F(ImageCommands, UndoSwapsBackAndForthButOnlyForItsOwnImage) {
    TVelmoDocument& document = Textured(6, 4);
    TVelmoDocument& other = Textured(6, 4);
    auto original = Copy(document.Image());
    command.FlipBoth(&document);
    auto changed = Copy(document.Image());
    command.Undo(&document);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    command.Undo(&document);
    EXPECT_TRUE(SameImage(document.Image(), *changed));
    command.FlipBoth(&other);
    command.Undo(&document);
    EXPECT_TRUE(SameImage(document.Image(), *changed));
}

TEST_F(ImageCommands, ArithmeticNeedsTwoImagesExceptForTheOneImageKinds) {
    TVelmoDocument& document = Textured(6, 4);
    auto original = Copy(document.Image());
    command.RunImageArithmetic(0, "Add image", nullptr, &document);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "Add image|Two images are required for this operation");
    EXPECT_TRUE(SameImage(document.Image(), *original));
    // The distance of the image to itself.
    command.RunImageArithmetic(6, "Distance", nullptr, &document);
    EXPECT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(document.Image().Maximum, 0);
}

TEST_F(ImageCommands, ImagesOfAnotherSizeAreCombinedWithAStickyWarning) {
    // The right label's text and whether it holds (the main window holds a sticky one 3000 ms).
    struct TStickyRecorder : TFakeMainWindow {
        using TFakeMainWindow::TFakeMainWindow;
        void ShowStatusMessage(const std::string& text, int kind, bool sticky) override {
            TFakeMainWindow::ShowStatusMessage(text, kind, sticky);
            if (kind == 2) Sticky = sticky;
        }
        bool Sticky = false;
    } recorder(journal);
    images.Open = 2;
    TVelmoDocument& document = Textured(6, 4);
    TVelmoDocument& other = Textured(5, 4);
    DocumentServices().MainWindow = &recorder;
    journal.Calls.clear();
    command.RunImageArithmetic(1, "Subtract", &other, &document);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    EXPECT_EQ(journal.CountOf("Status 1"), 1);
    EXPECT_EQ(journal.CountOf("Status 2"), 1);
    EXPECT_EQ(recorder.LastStatus, "Warning: Images are not the same size");
    EXPECT_TRUE(recorder.Sticky);
    // Normalizing the background never warns.
    journal.Calls.clear();
    command.RunImageArithmetic(8, "Normalize", &other, &document);
    EXPECT_EQ(journal.CountOf("Status 2"), 0);
    DocumentServices().MainWindow = &mainWindow;
}

TEST_F(ImageCommands, OperationsAskTheirParametersThroughTheSmallDialogs) {
    TFilterHost questions;
    FilterServices().Ask = &questions;
    TVelmoDocument& document = Textured(6, 4);
    auto original = Copy(document.Image());
    ask.Answer = 100;
    command.RunOperation(0, &document);
    EXPECT_EQ(document.Image().Plane1().GetPixel(3, 2), original->Plane1().GetPixel(3, 2) + 100);
    // Cancelled: nothing changes and nothing new is kept for undo.
    command.Undo(&document);
    ask.Confirm = false;
    command.RunOperation(0, &document);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    command.RunOperation(31, &document);
    EXPECT_EQ(document.Image().Plane1().GetPixel(5, 0), original->Plane1().GetPixel(0, 0));
    FilterServices().Ask = nullptr;
}

TEST_F(ImageCommands, CroppingAroundOneStarAsksTheSize) {
    TVelmoDocument& document = Textured(40, 30);
    document.AddStar(20, 15);
    command.CropToRectangle(kAskValue, kAskValue, &document);
    EXPECT_EQ(ask.Caption, "Rectangle?");
    ASSERT_EQ(Windows(), 2);
    TVelmoDocument& made = *Made();
    EXPECT_EQ(made.Width(), 10);
    EXPECT_EQ(made.Height(), 8);
    EXPECT_EQ(made.Image().Plane1().GetPixel(0, 0), document.Image().Plane1().GetPixel(15, 11));
    // Cancel makes nothing.
    ask.Confirm = false;
    command.CropToRectangle(kAskValue, kAskValue, &document);
    EXPECT_EQ(Windows(), 2);
}

TEST_F(ImageCommands, CropKeepsTheAnnotationsInsideMoved) {
    TVelmoDocument& document = Textured(40, 30);
    for (TAnnotRect rect : {TAnnotRect{12, 12, 14, 14}, TAnnotRect{1, 1, 2, 2}}) {
        auto annotation = std::make_unique<TAnnotation>();
        annotation->Rect = rect;
        document.Annotations().Add(std::move(annotation));
    }
    command.CropToRectangle(10, 10, &document, 19, 19);
    TVelmoDocument& made = *Made();
    ASSERT_EQ(made.Annotations().Count(), 1);
    EXPECT_EQ(made.Annotations().Item(0)->Rect, (TAnnotRect{2, 2, 4, 4}));
}

TEST_F(ImageCommands, SizesOutsideTheLimitsAreRefused) {
    for (auto [height, width] : {std::pair{0, 10}, std::pair{10, 20001}}) {
        Boxes.clear();
        EXPECT_FALSE(command.CheckImageSize(height, width));
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0], "Resize|Min size is: 1 x 1\rMax size is: 20000 x 20000");
    }
    EXPECT_TRUE(command.CheckImageSize(20000, 1));
    // A border cut that leaves nothing.
    Boxes.clear();
    TVelmoDocument& document = Textured(6, 4);
    command.Border(3, 0, 3, 0, 0, 0, &document);
    EXPECT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Windows(), 1);
}

TEST_F(ImageCommands, BordersAddedAreFilledWithTheValue) {
    TVelmoDocument& document = Textured(6, 4);
    command.Border(2, 1, 0, 3, 1, 77, &document);
    TVelmoDocument& made = *Made();
    EXPECT_EQ(made.Width(), 8);
    EXPECT_EQ(made.Height(), 8);
    EXPECT_EQ(made.Image().Plane1().GetPixel(0, 0), 77);
    EXPECT_EQ(made.Image().Plane1().GetPixel(2, 1), document.Image().Plane1().GetPixel(0, 0));
}

TEST_F(ImageCommands, FourierImagesAreTwoRowsLongerRoundedDownToEven) {
    for (auto [height, expected] : {std::pair{99, 100}, std::pair{100, 102}}) {
        TVelmoDocument& document = Textured(100, height);
        TVelmoDocument* made = command.ImageToFFT(&document);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Width(), 100);
        EXPECT_EQ(made->Height(), expected);
        EXPECT_TRUE(made->IsFloatData());
    }
}

TEST_F(ImageCommands, RotatingByZeroOrCancelledDoesNothing) {
    TVelmoDocument& document = Textured(6, 4);
    ask.Answer = 0;
    command.RotateAngle(&document);
    ask.Answer = 30;
    ask.Confirm = false;
    command.RotateAngle(&document);
    EXPECT_EQ(ask.Asked, 2);
    EXPECT_EQ(Windows(), 1);
    ask.Confirm = true;
    command.RotateAngle(&document);
    EXPECT_EQ(Windows(), 2);
}

TEST_F(ImageCommands, CancelledNormalizationLeavesTheImage) {
    TVelmoDocument& document = Textured(6, 4);
    auto original = Copy(document.Image());
    ask.Confirm = false;
    command.ScaleTransferFunction(&document, kAskValue);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_FALSE(document.IsModified());
}

TEST_F(ImageCommands, MaskImageHoldsTheMaskValues) {
    TVelmoDocument& document = Textured(6, 4);
    TQMask& mask = document.Image().GetMask();
    mask.SetSize(6, 4);
    mask.Allocate();
    mask.SetValue(2, 1, 40000);
    TVelmoDocument* made = command.MaskToImage(&document);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsMaskImage());
    EXPECT_EQ(made->Image().Plane1().GetPixel(2, 1), 40000);
    EXPECT_EQ(made->Image().Plane1().GetPixel(0, 0), 0);
}

namespace {

struct MaskCommands : ImageCommands {
    MaskCommands() {
        char pattern[] = "/tmp/velmorix-mask-XXXXXX";
        folder = ::mkdtemp(pattern);
    }
    ~MaskCommands() { std::filesystem::remove_all(folder); }
    static TQMask& MaskOf(TVelmoDocument& document) {
        TQMask& mask = document.Image().GetMask();
        mask.SetSize(document.Width(), document.Height());
        mask.Allocate();
        return mask;
    }
    static bool SameMask(const TQMask& a, const TQMask& b) {
        if (!a.SameSize(b)) return false;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (a.GetValue(x, y) != b.GetValue(x, y)) return false;
        return true;
    }
    std::string folder;
    TQZMasterMask masks;
    TQZMasterAnnotation annotations;
};

} // namespace

TEST_F(MaskCommands, MasksSurviveAPngRoundTrip) {
    TVelmoDocument& document = Textured(9, 7);
    TQMask& binary = MaskOf(document);
    binary.FillShape(2, 1, 5, 4, 65535, false);
    ASSERT_TRUE(masks.Save(folder + "/binary.png", &document, 8));
    TVelmoDocument& opened = Textured(9, 7);
    ASSERT_TRUE(masks.Open(folder + "/binary.png", &opened));
    // 255 in the 8-bit file is full selection.
    EXPECT_TRUE(SameMask(opened.Image().GetMask(), binary));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) binary.SetValue(x, y, static_cast<uint16_t>(700 * x + 3000 * y + 1));
    ASSERT_TRUE(masks.Save(folder + "/graded.png", &document, 16));
    ASSERT_TRUE(masks.Open(folder + "/graded.png", &opened));
    EXPECT_TRUE(SameMask(opened.Image().GetMask(), binary));
}

TEST_F(MaskCommands, InvertWithoutSelectionSelectsEverything) {
    TVelmoDocument& document = Textured(5, 4);
    masks.Invert(&document);
    EXPECT_TRUE(document.Image().IsMasked());
    EXPECT_EQ(document.Image().GetMask().CountSelected(), 20);
}

TEST_F(MaskCommands, DeleteKeepsTheMaskForUndo) {
    TVelmoDocument& document = Textured(5, 4);
    MaskOf(document).FillShape(1, 1, 2, 2, 65535, false);
    document.Image().GetMask().UpdateBounds();
    ASSERT_TRUE(document.Image().IsMasked());
    masks.Delete(&document);
    EXPECT_FALSE(document.Image().GetMask().IsAllocated());
    EXPECT_TRUE(document.Image().GetMask().HasBackup());
    EXPECT_EQ(MaskBackup().GetValue(1, 1), 65535);
}

TEST_F(MaskCommands, PasteNeedsAMaskOfTheSameSize) {
    TVelmoDocument& source = Textured(5, 4);
    MaskOf(source).Fill(65535);
    masks.Copy(&source);
    TVelmoDocument& larger = Textured(6, 4);
    masks.Paste(&larger);
    EXPECT_FALSE(larger.Image().GetMask().IsAllocated());
    TVelmoDocument& same = Textured(5, 4);
    masks.Paste(&same);
    EXPECT_EQ(same.Image().GetMask().CountSelected(), 20);
}

TEST_F(MaskCommands, MergedAnnotationsOverwriteThoseOfTheSameRectangle) {
    TVelmoDocument& source = Textured(5, 4);
    TVelmoDocument& target = Textured(5, 4);
    auto add = [](TVelmoDocument& d, TAnnotRect rect, const char* text) {
        auto annotation = std::make_unique<TAnnotation>();
        annotation->Rect = rect;
        annotation->Text = text;
        d.Annotations().Add(std::move(annotation));
    };
    add(source, {1, 1, 3, 3}, "new");
    add(source, {0, 0, 1, 1}, "added");
    add(target, {1, 1, 3, 3}, "old");
    annotations.CopyTo(&source, &target);
    ASSERT_EQ(target.Annotations().Count(), 2);
    EXPECT_EQ(target.Annotations().Item(0)->Text, "new");
    EXPECT_EQ(target.Annotations().Item(1)->Text, "added");
    annotations.DeleteAll(&source);
    EXPECT_TRUE(source.Annotations().IsEmpty());
    EXPECT_TRUE(source.AnnotationsModified());
}
