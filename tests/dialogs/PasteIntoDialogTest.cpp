#include "dialogs/combine/fPasteInto.h"
#include "engine/IPCompose.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {
struct PasteIntoDialog : LiveDialogFixture, ::testing::Test {
    PasteIntoDialog() { TFormPasteInto::Remembered() = {}; }
    ~PasteIntoDialog() { ImageClipboard().SetId(0); }

    // The image clipboard holds a width x height ramp of its own.
    static void FillClipboard(int width, int height) {
        TQImage& clipboard = ImageClipboard();
        clipboard.Allocate(width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) clipboard.Plane1().SetPixel(x, y, 20000 + x + 100 * y);
        clipboard.SetId(1);
    }

    TFormPasteInto* Open(TVelmoDocument& document, int x = -1, int y = -1) {
        document.SaveUndo();
        auto* form = new TFormPasteInto(nullptr);
        form->SetDocument(document, x, y);
        form->show();
        Activate(form);
        return form;
    }

    static std::unique_ptr<TQImage> Expected(const TQImage& original, int mode, float opacity, int x, int y) {
        auto target = Copy(original);
        PasteInto(*target, original, ImageClipboard(), mode, opacity, x, y);
        return target;
    }
};
} // namespace

TEST_F(PasteIntoDialog, ASameSizeImageUnderACentredWindowCoversTheTargetExactly) {
    // The test window's centre is the image point (7, 7); the image centre is (8, 8).
    FillClipboard(16, 16);
    TVelmoDocument& document = Textured(16, 16);
    TFormPasteInto* form = Open(document);
    EXPECT_EQ(form->EdX()->AsInteger(), 0);
    EXPECT_EQ(form->EdY()->AsInteger(), 0);
    EXPECT_TRUE(SameImage(document.Image(), ImageClipboard()));
    form->ButCaClick();
}

TEST_F(PasteIntoDialog, TheFirstMarkOrTheGivenPointIsTheCentre) {
    FillClipboard(6, 4);
    TVelmoDocument& document = Textured();
    document.SelectPoint(20, 15);
    TFormPasteInto* form = Open(document);
    EXPECT_EQ(form->EdX()->AsInteger(), 17);
    EXPECT_EQ(form->EdY()->AsInteger(), 13);
    form->ButCaClick();
    Flush();
    form = Open(document, 10, 9);
    EXPECT_EQ(form->EdX()->AsInteger(), 7);
    EXPECT_EQ(form->EdY()->AsInteger(), 7);
    form->ButCaClick();
}

TEST_F(PasteIntoDialog, DraggingTheJoystickMovesThePasteAndPastesAgain) {
    FillClipboard(6, 4);
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormPasteInto* form = Open(document, 20, 15);
    QWidget* joystick = form->ImageJoystick();
    QTest::mousePress(joystick, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(form->Dragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 17), joystick->mapToGlobal(QPointF(30, 17)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(joystick, &move);
    // 10 screen pixels right and 3 up at 1:1: image y grows upwards.
    EXPECT_EQ(form->EdX()->AsInteger(), 27);
    EXPECT_EQ(form->EdY()->AsInteger(), 16);
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 0, 1, 27, 16)));
    QTest::mouseRelease(joystick, Qt::LeftButton, {}, QPoint(30, 17));
    EXPECT_FALSE(form->Dragging());
    form->ButCaClick();
}

TEST_F(PasteIntoDialog, TheModeAppliesOnlyWithFocus) {
    FillClipboard(6, 4);
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormPasteInto* form = Open(document, 20, 15);
    form->CbMode()->setCurrentIndex(1);
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 0, 1, 17, 13)));
    form->CbMode()->setFocus();
    form->CbMode()->setCurrentIndex(2);
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 2, 1, 17, 13)));
    Type(form->EdOpacity(), "40");
    EXPECT_TRUE(SameImage(document.Image(), *Expected(*original, 2, 0.4f, 17, 13)));
    form->ButCaClick();
}

TEST_F(PasteIntoDialog, CancelAlwaysRestoresTheImage) {
    FillClipboard(6, 4);
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormPasteInto* form = Open(document, 20, 15);
    ASSERT_FALSE(SameImage(document.Image(), *original));
    form->ButCaClick();
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_EQ(UndoImage().Id(), 0);
}

TEST_F(PasteIntoDialog, OkKeepsThePasteAndRemembersOpacityAndModeButNotThePosition) {
    FillClipboard(6, 4);
    TVelmoDocument& document = Textured();
    auto original = Copy(document.Image());
    TFormPasteInto* form = Open(document, 20, 15);
    form->CbMode()->setFocus();
    form->CbMode()->setCurrentIndex(1);
    form->ButOKClick();
    Flush();
    auto expected = Expected(*original, 1, 1, 17, 13);
    expected->CalcMinMax();
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(TFormPasteInto::Remembered().Mode, 1);
    EXPECT_EQ(TFormPasteInto::Remembered().Opacity, 100);
    form = new TFormPasteInto(nullptr);
    EXPECT_EQ(form->CbMode()->currentIndex(), 1);
    delete form;
}
