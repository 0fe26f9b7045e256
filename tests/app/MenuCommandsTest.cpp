// The main window's selection, pixel, convolution, printer set-up, aperture photometry and
// align-all items reach their commands; aligning all images on the active one.
#include "app/mainwindow/fMain.h"
#include "app/smalldialogs/fPrint.h"
#include "app/commands/uQZMaster.h"
#include "dialogs/uDialogServices.h"
#include "tests/app/WindowedDocuments.h"
#include "tests/dialogs/LiveDialogSupport.h"
#include "views/FormZoom.h"

#include <QApplication>
#include <QPrintDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Notes every question; a point is answered with (3, 4), the annulus radii are confirmed.
class TNotingAsk : public TAskDialogs {
public:
    // Answers as a cancelled question after noting the caption, so a command that wants a single
    // number goes on without one.
    bool AskNumber(const std::string& caption, const std::string&, TAskField&, bool) override {
        Asked.push_back(caption);
        return false;
    }
    bool AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool) override {
        Asked.push_back(caption);
        // These two values travel on as the selected point: the first test finds them again as
        // mark pixel (3, 4) and in the note "pixels 3,4".
        first.Value = 3;
        second.Value = 4;
        return true;
    }
    // Confirms without touching the fields, so the command carries on with the radii it put in
    // itself.
    bool AskThreeNumbers(const std::string& caption, std::array<TAskField, 3>&) override {
        Asked.push_back(caption);
        return true;
    }
    bool AskText(const std::string&, std::string&, bool) override { return false; }
    TVelmoDocument* SelectImage(TVelmoDocument*, const std::string&) override { return nullptr; }
    std::vector<std::string> Asked;
};

// Cancelled editor that writes down the pixel it was opened on. The notes belong to the fixture
// because the command gets a fresh editor from the factory and destroys it, so a note kept in the
// editor would be lost.
class TNotingPixelEditor : public TPixelEditorDialog {
public:
    explicit TNotingPixelEditor(std::vector<std::string>& notes) : notes_(notes) {}
    bool Execute(TVelmoDocument&, int x, int y) override {
        notes_.push_back("pixels " + std::to_string(x) + "," + std::to_string(y));
        return false;
    }
    bool PixelsChanged() const override { return false; }

private:
    std::vector<std::string>& notes_;
};

// Cancelled, noting whether it was opened for a convolution or for which deconvolution.
class TNotingKernel : public TKernelDialog {
public:
    explicit TNotingKernel(std::vector<std::string>& notes) : notes_(notes) {}
    bool Execute(TVelmoDocument&, bool deconvolution, int type) override {
        // The type is written as it arrives, so "convolution 4" and "deconvolution 3" show both
        // the flag and the number the menu item passed.
        notes_.push_back((deconvolution ? "deconvolution " : "convolution ") + std::to_string(type));
        return false;
    }
    bool ResultCurrent() const override { return false; }
    std::span<const float> Kernel() const override { return {}; }
    std::span<const uint8_t> KernelUsed() const override { return {}; }
    float MaxConvolutionLevel() const override { return 0; }
    float MinDeconvolutionLevel() const override { return 0; }

private:
    std::vector<std::string>& notes_;
};

// The alignment dialog as the user leaves it; its measurement is a shift by (2, 1), and the
// images named in Unmatched cannot be matched.
class TScriptedAlign : public TAlignDialog {
public:
    explicit TScriptedAlign(bool confirm) : confirm_(confirm) {}
    bool Execute(TVelmoDocument& target, TVelmoDocument& reference) override {
        Notes.push_back("shown " + target.ShortName() + " on " + reference.ShortName());
        return confirm_;
    }
    // Leaves no note, so Notes holds only the order in which images were shown or matched. The
    // shift itself is checked on the pixels.
    void ApplyAlignment(TQImage& image) override { image.Shift(true, true, 2, 1); }
    bool Match(TVelmoDocument& target, TVelmoDocument& reference) override {
        Notes.push_back("matched " + target.ShortName() + " on " + reference.ShortName());
        return !Unmatched.contains(target.ShortName());
    }
    std::vector<std::string> Notes;
    std::set<std::string> Unmatched;

private:
    bool confirm_;
};

// Fixture that swaps the global dialog services for noting ones. The saved copies are member
// initialisers, so they are taken before the constructor body replaces anything.
struct MenuCommandsTest : TWindowedMainFixture, ::testing::Test {
    TDialogServices savedDialogs = DialogServices();
    TAskDialogs* savedAsk = DocumentServices().Ask;
    TNotingAsk ask;
    std::vector<std::string> notes;

    MenuCommandsTest() {
        DocumentServices().Ask = &ask;
        // Both factories capture this and build a new dialog on each call, all of them writing
        // into the one notes vector.
        DialogServices().PixelEditor = [this] { return std::make_unique<TNotingPixelEditor>(notes); };
        DialogServices().Kernel = [this] { return std::make_unique<TNotingKernel>(notes); };
    }
    ~MenuCommandsTest() override {
        // The body of a destructor runs before the members go, so the globals stop pointing at ask
        // and notes while both still exist.
        DialogServices() = savedDialogs;
        DocumentServices().Ask = savedAsk;
    }

    // A named image of that size with a ramp, as if just saved.
    TVelmoDocument& Named(const std::string& name, int width = 30, int height = 20) {
        TVelmoDocument& document = NewRamp(width, height);
        document.Rename(name);
        // Clears the flag after the set-up, so a later IsModified() tells only of what the command
        // did.
        document.SetModified(false);
        return document;
    }
    // Runs the align-all item with the given dialog. The service hands out the caller's own
    // object, not a new one, so the test can read dialog.Notes afterwards; the object must outlive
    // the trigger.
    void Align(TScriptedAlign& dialog) {
        DialogServices().Align = [&dialog]() -> TAlignDialog* { return &dialog; };
        main.UpdateAnyimageMenus();
        // A failed ASSERT here leaves only this helper, not the test that called it, so the checks
        // after the call still run.
        ASSERT_TRUE(main.Item("Alignall1")->isEnabled());
        main.Item("Alignall1")->trigger();
    }
};

} // namespace

TEST_F(MenuCommandsTest, ItemsRunTheirCommandsOnTheActiveImage) {
    TVelmoDocument& document = Named("m42");
    main.UpdateAnyimageMenus();
    // The order of the rows matters: Point1 sets the mark that EditPixels1 then opens on. With the
    // two swapped, the pixel item would have to ask for its point. Point1 has no notes of its own
    // because it goes through the question dialog only.
    const struct {
        const char* item;
        std::vector<std::string> notes;
    } cases[] = {
        {"Point1", {}},
        // The pixel of the point just selected; without one it is asked.
        {"EditPixels1", {"pixels 3,4"}},
        {"Convolution1", {"convolution 4"}},
        {"MaximumEntropy1", {"deconvolution 0"}},
        {"RichardsonLucy1", {"deconvolution 1"}},
        {"VanCittert1", {"deconvolution 2"}},
        {"Wiener1", {"deconvolution 3"}},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so a dialog opened by an earlier item cannot satisfy a later one.
        notes.clear();
        ASSERT_TRUE(main.Item(c.item)->isEnabled()) << c.item;
        main.Item(c.item)->trigger();
        EXPECT_EQ(notes, c.notes) << c.item;
    }
    int x = -1, y = -1;
    ASSERT_TRUE(document.GetMarkPixel(0, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 4));
    // One question over the whole run proves that EditPixels1 took the mark already set instead of
    // asking for it again.
    EXPECT_EQ(ask.Asked, std::vector<std::string>{"X , Y ?"});
    // Selecting a point does not count as a change, and the pixel and kernel dialogs were all
    // cancelled, so the document must still be unmodified.
    EXPECT_FALSE(document.IsModified());
}

TEST_F(MenuCommandsTest, AperturePhotometryOpensTheZoomWindowAndAsksForTheAnnulus) {
    TVelmoDocument& document = Named("m13");
    main.UpdateAnyimageMenus();
    ASSERT_TRUE(main.Item("AperturePhotometry1")->isEnabled());
    main.Item("AperturePhotometry1")->trigger();
    ASSERT_NE(document.ZoomView(), nullptr);
    // The fake confirms this question, yet only its caption is checked, not the photometry that
    // follows.
    EXPECT_EQ(ask.Asked, std::vector<std::string>{"Signal, Gap, Background?"});
    // Open already: the same window asks again.
    TZoomView* zoom = document.ZoomView();
    main.Item("AperturePhotometry1")->trigger();
    // Comparing the pointers shows that the window was reused; the second question in the list
    // shows that the item did run again.
    EXPECT_EQ(document.ZoomView(), zoom);
    EXPECT_EQ(ask.Asked.size(), 2u);
}

TEST_F(MenuCommandsTest, PrinterSetupShowsTheSystemDialogOnTheProgramPrinter) {
    Named("m1");
    main.UpdateAnyimageMenus();
    ASSERT_TRUE(main.Item("PrinterSetup1")->isEnabled());
    bool shown = false;
    // Has to be queued before the trigger, which blocks in the dialog's modal loop. The zero timer
    // fires inside that loop.
    QTimer::singleShot(0, [&shown] {
        auto* dialog = dynamic_cast<QPrintDialog*>(QApplication::activeModalWidget());
        // The addresses are compared, so a dialog working on a copy of the printer settings would
        // fail here.
        shown = dialog != nullptr && dialog->printer() == &ProgramPrinter();
        // Closes whatever modal widget is up, even one of the wrong type, because otherwise
        // trigger() would not return and the test would hang.
        if (QWidget* modal = QApplication::activeModalWidget()) QMetaObject::invokeMethod(modal, "reject");
    });
    main.Item("PrinterSetup1")->trigger();
    EXPECT_TRUE(shown);
}

TEST_F(MenuCommandsTest, AlignAllNeedsTwoImages) {
    TVelmoDocument& only = Named("alone");
    // Set to confirm, so the empty Notes below show that the refusal came before the dialog and
    // not from a cancel.
    TScriptedAlign dialog(true);
    // Drops messages from the set-up, so the count of one below belongs to the command.
    home.messages.clear();
    Align(dialog);
    ASSERT_EQ(home.messages.size(), 1u);
    EXPECT_NE(home.messages[0].find("Two images are required"), std::string::npos) << home.messages[0];
    EXPECT_TRUE(dialog.Notes.empty());
    EXPECT_FALSE(only.IsModified());
}

// The first image of the reference's size goes through the dialog, the others are matched with its
// settings; other sizes and images that cannot be matched are left as they are.
TEST_F(MenuCommandsTest, AlignAllAlignsEveryOtherImageOfTheReferenceSize) {
    TVelmoDocument& first = Named("a");
    TVelmoDocument& small = Named("small", 20, 20);
    TVelmoDocument& unmatched = Named("b");
    TVelmoDocument& last = Named("c");
    // Made last, which makes it the active image and so the reference.
    TVelmoDocument& reference = Named("ref");
    // One expected picture serves both "a" and "c", as images of the same size start with the same
    // ramp.
    auto expected = LiveDialogFixture::Copy(first.Image());
    expected->Shift(true, true, 2, 1);
    auto plain = LiveDialogFixture::Copy(unmatched.Image());
    TScriptedAlign dialog(true);
    dialog.Unmatched = {"b"};
    Align(dialog);
    // In the order of the open images, the newest first.
    EXPECT_EQ(dialog.Notes, (std::vector<std::string>{"shown c on ref", "matched b on ref", "matched a on ref"}));
    for (TVelmoDocument* aligned : {&first, &last}) {
        EXPECT_TRUE(LiveDialogFixture::SameImage(aligned->Image(), *expected)) << aligned->ShortName();
        EXPECT_TRUE(aligned->IsModified()) << aligned->ShortName();
    }
    // The undo image belongs to "a", the last one aligned in the order c, b, a, so the earlier
    // result on "c" cannot be undone from it.
    EXPECT_EQ(UndoImage().Id(), first.Image().Id());
    EXPECT_TRUE(LiveDialogFixture::SameImage(unmatched.Image(), *plain));
    // "small" does not even appear in the notes: at 20 by 20 against 30 by 20 it is passed over
    // before any matching.
    for (TVelmoDocument* untouched : {&small, &unmatched, &reference})
        EXPECT_FALSE(untouched->IsModified()) << untouched->ShortName();
}

TEST_F(MenuCommandsTest, AlignAllCancelledOnTheFirstImageChangesNothing) {
    TVelmoDocument& first = Named("a");
    TVelmoDocument& second = Named("b");
    Named("ref");
    TScriptedAlign dialog(false);
    Align(dialog);
    // "b" is the newest after the reference and so is shown first. Its cancel ends the whole run:
    // "a" is neither shown nor matched.
    EXPECT_EQ(dialog.Notes, std::vector<std::string>{"shown b on ref"});
    EXPECT_FALSE(first.IsModified());
    EXPECT_FALSE(second.IsModified());
}
