// The blink windows: interval, shifted drawing, keys, closing, and automatic alignment.
#include "dialogs/calibration/fBlink.h"

#include "engine/ImageShift.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/engine/StarField.h"
#include "tests/views/DocumentFakes.h"
#include "views/MainChildRules.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

class TZoomedView : public TFakeImageView {
public:
    TZoomedView(TCallJournal& journal, int zoom48) : TFakeImageView(journal), zoom48_(zoom48) {}
    int GetZoom48th() const override { return zoom48_; }

private:
    int zoom48_;
};

std::unique_ptr<TVelmoDocument> FieldDocument(TStarField& field) {
    auto document = MakeDocument(300, 200);
    const TQImage& image = field.Render();
    std::copy_n(image.Plane1().Data(), 300 * 200, document->Image().Plane1().Data());
    document->UpdateDataRange();
    document->VisualizeMinMax();
    return document;
}

// A bright round blob at (x, y), as a planet on a flat sky.
std::unique_ptr<TVelmoDocument> PlanetDocument(double x, double y) {
    TStarField field(300, 200, 500, 0, 1);
    field.AddStar({x, y, 5e7, 25, 25});
    return FieldDocument(field);
}

// Twenty stars from a fixed seed, moved by (dx, dy).
std::unique_ptr<TVelmoDocument> StarDocument(double dx, double dy) {
    TStarField field(300, 200, 1000, 10, 3);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(30, 270), y(30, 170), flux(20000, 300000);
    for (int i = 0; i < 20; ++i) field.AddStar({x(random) + dx, y(random) + dy, flux(random), 3, 3});
    return FieldDocument(field);
}

struct BlinkWindow : ::testing::Test {
    TCallJournal journal;
    TZoomedView viewA{journal, 96};
    TFakeImageView viewB{journal};
    std::unique_ptr<TVelmoDocument> a = StarDocument(0, 0);
    std::unique_ptr<TVelmoDocument> b = StarDocument(5, -3);
    TFormBlink form;

    void SetUp() override {
        a->SetImageView(&viewA);
        b->SetImageView(&viewB);
        form.SetDocuments(*a, *b, 0, 0);
    }
    void TearDown() override {
        form.hide();
        a->SetImageView(nullptr);
        b->SetImageView(nullptr);
    }
    void Shift(int& dx, int& dy) const { form.ChosenShift(dx, dy); }
    std::string LastCall() const { return journal.Calls.empty() ? "" : journal.Calls.back(); }
};

} // namespace

TEST(BlinkRules, IntervalOffsetAndCaption) {
    EXPECT_EQ(BlinkInterval(20), 50);
    EXPECT_EQ(BlinkInterval(0), 650);
    EXPECT_EQ(BlinkInterval(10), 350);
    struct TCase {
        int zoom48, dx, dy, x, y;
    } const cases[] = {{96, 3, 0, 6, 0}, {96, 0, 2, 0, -4}, {24, 3, -3, 1, 1}, {48, -2, 5, -2, -5}};
    for (const TCase& c : cases) {
        const TBlinkOffset offset = BlinkOffset(c.zoom48, c.dx, c.dy);
        EXPECT_EQ(offset.X, c.x) << c.zoom48 << " " << c.dx;
        EXPECT_EQ(offset.Y, c.y) << c.zoom48 << " " << c.dy;
    }
    EXPECT_EQ(BlinkShiftCaption(0, 0), "");
    EXPECT_EQ(BlinkShiftCaption(2, -1), "dx=2  dy=-1");
}

TEST_F(BlinkWindow, TheSliderSetsTheIntervalAfterTheFirstThreeHundredMilliseconds) {
    EXPECT_EQ(form.Timer1()->interval(), 300);
    form.TBFreq()->setValue(20);
    EXPECT_EQ(form.Timer1()->interval(), 50);
    form.TBFreq()->setValue(0);
    EXPECT_EQ(form.Timer1()->interval(), 650);
}

TEST_F(BlinkWindow, ATwoToOneZoomMovesTheSecondImageByTwiceTheShift) {
    form.SetDocuments(*a, *b, 3, 0);
    form.TimerTick();
    EXPECT_EQ(LastCall(), "DrawBmp 6 0");
    EXPECT_EQ(form.windowTitle(), "dx=3  dy=0");
    form.TimerTick();
    EXPECT_EQ(LastCall(), "DrawBmp 0 0");
}

TEST_F(BlinkWindow, ArrowKeysAndButtonsShiftAndShiftedKeysGoToTheImageWindow) {
    form.show();
    QTest::keyClick(&form, Qt::Key_Right);
    QTest::keyClick(&form, Qt::Key_Right);
    QTest::keyClick(&form, Qt::Key_Up);
    form.Arrow(3)->click();
    form.Arrow(3)->click();
    int dx = 0, dy = 0;
    Shift(dx, dy);
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, -1);
    QTest::keyClick(&form, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(LastCall(), "FormKeyDown " + std::to_string(kKeyLeft));
    Shift(dx, dy);
    EXPECT_EQ(dx, 2);
}

TEST_F(BlinkWindow, BrightnessStepsBothDocuments) {
    const float highA = a->VisualHigh(), highB = b->VisualHigh();
    form.ButLumP()->click();
    EXPECT_LT(a->VisualHigh(), highA);
    EXPECT_LT(b->VisualHigh(), highB);
}

TEST_F(BlinkWindow, NegativeSwitchesBothPalettes) {
    form.ButPalClick();
    EXPECT_EQ(a->PaletteKind(), 1);
    EXPECT_EQ(b->PaletteKind(), 1);
    form.ButPalClick();
    EXPECT_EQ(a->PaletteKind(), 0);
    EXPECT_EQ(b->PaletteKind(), 0);
}

TEST_F(BlinkWindow, EscapeClosesAtTheNextTick) {
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.CloseRequested());
    EXPECT_TRUE(form.isVisible());
    form.TimerTick();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BlinkWindow, TheModalWindowBlinksOnItsTimerUntilEscape) {
    QTimer::singleShot(0, &form, [this] { QTest::keyClick(&form, Qt::Key_Escape); });
    form.Execute(*a, *b, 1, 0, false);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(journal.CountOf("DrawBmp 2 0"), 1);
    EXPECT_FALSE(form.KeepChanges());
}

TEST_F(BlinkWindow, AutoAlignmentDrawsTheSecondImageOntoTheFirst) {
    // B is A moved by (5, -3): it must be drawn back by (-5, 3), as the star-shift start negated.
    double sx = 0, sy = 0, x = 0, y = 0;
    ASSERT_TRUE(StarCentroidNear(a->Image(), 150, 100, 150, x, y));
    ASSERT_TRUE(StarShiftBetween(a->Image(), b->Image(), static_cast<int>(x), static_cast<int>(y), 300 / 30 + 10, sx, sy));
    form.StartAutoAlign();
    int dx = 0, dy = 0;
    Shift(dx, dy);
    EXPECT_EQ(dx, -5);
    EXPECT_EQ(dy, 3);
    EXPECT_EQ(dx, -RoundedShift(sx));
    EXPECT_EQ(dy, -RoundedShift(sy));
    form.ButAlign()->setChecked(false);
    Shift(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST(Blink3, CyclesThroughTheThreeImagesWithTheirShifts) {
    TCallJournal journal;
    TFakeImageView view0(journal), view1(journal), view2(journal);
    auto first = PlanetDocument(120, 90), second = PlanetDocument(124, 92), third = PlanetDocument(117, 90);
    first->SetImageView(&view0);
    second->SetImageView(&view1);
    third->SetImageView(&view2);
    {
        TForm3Blink form;
        form.SetDocuments(*first, *second, *third);
        form.StartAutoAlign();
        const std::string expected[] = {"DrawBmp 0 0", "DrawBmp -4 2", "DrawBmp 3 0", "DrawBmp 0 0"};
        for (const std::string& call : expected) {
            form.TimerTick();
            EXPECT_EQ(journal.Calls.back(), call);
        }
        EXPECT_EQ(form.windowTitle(), "Blink (3)");
        form.show();
        journal.Calls.clear();
        QTest::keyClick(&form, Qt::Key_PageUp);
        EXPECT_EQ(journal.CountOf("FormKeyDown " + std::to_string(kKeyPageUp)), 3);
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    }
    first->SetImageView(nullptr);
    second->SetImageView(nullptr);
    third->SetImageView(nullptr);
}

TEST(Blink3, NoMatchOnlyWhenBothImagesFail) {
    // A blob across the image is too far to be the same one.
    auto first = PlanetDocument(40, 100), near = PlanetDocument(43, 100), far = PlanetDocument(270, 100);
    struct TCase {
        TVelmoDocument* second;
        TVelmoDocument* third;
        bool noMatch;
    } const cases[] = {{near.get(), far.get(), false}, {far.get(), near.get(), false}, {far.get(), far.get(), true}};
    for (const TCase& c : cases) {
        TForm3Blink form;
        form.SetDocuments(*first, *c.second, *c.third);
        form.StartAutoAlign();
        EXPECT_EQ(form.windowTitle() == "No match", c.noMatch);
        EXPECT_EQ(form.ButAlign()->isChecked(), !c.noMatch);
    }
}
