#include "app/commands/uModalCommand.h"
#include "dialogs/uDialogServices.h"
#include "engine/IPTransform.h"
#include "tests/dialogs/LiveDialogSupport.h"

#include <gtest/gtest.h>

namespace {

// The balance dialog as the user leaves it: OK after raising every green pixel, or closed.
class TFakeBalance : public TColorBalanceDialog {
public:
    bool ShowColorBalance(TVelmoDocument& document, QWidget*) override {
        ++Shown;
        if (Confirm) document.Image().Plane1().AddValue(10000);
        return Confirm;
    }
    bool Confirm = true;
    int Shown = 0;
};

class TFakeCurves : public TColorCurvesDialog {
public:
    bool ShowColorCurves(TVelmoDocument&, QWidget*) override {
        ++Shown;
        return Confirm;
    }
    TColorChannelCurve Red() const override { return {CurvePreset(-5), 100, 300}; }
    TColorChannelCurve Green() const override { return {CurvePreset(0), 120, 250}; }
    TColorChannelCurve Blue() const override { return {CurvePreset(8), 90, 400}; }
    bool Confirm = true;
    int Shown = 0;
};

struct ColourCommand : LiveDialogFixture, ::testing::Test {
    ColourCommand() {
        DialogServices() = TDialogServices{};
        DialogServices().ColorBalance = [this]() -> TColorBalanceDialog* { return &balance; };
        DialogServices().ColorCurves = [this]() -> TColorCurvesDialog* { return &curves; };
    }
    ~ColourCommand() { DialogServices() = TDialogServices{}; }
    TVelmoDocument& Colour() {
        TVelmoDocument& document = Textured(24, 20, true);
        document.SetVisualization(0, 100, 300);
        return document;
    }
    TFakeBalance balance;
    TFakeCurves curves;
    TQZMasterModalCommand command;
};

} // namespace

TEST_F(ColourCommand, NeitherDialogOpensOnAMonochromeImage) {
    TVelmoDocument& document = Textured(24, 20, false);
    command.ColorBalance(nullptr, &document);
    command.ColorCurves(nullptr, &document);
    EXPECT_EQ(balance.Shown, 0);
    EXPECT_EQ(curves.Shown, 0);
}

TEST_F(ColourCommand, BalanceCommitsOnOkAndOnlyRedrawsOtherwise) {
    TVelmoDocument& document = Colour();
    balance.Confirm = false;
    journal.Calls.clear();
    command.ColorBalance(nullptr, &document);
    EXPECT_EQ(balance.Shown, 1);
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
    balance.Confirm = true;
    command.ColorBalance(nullptr, &document);
    EXPECT_TRUE(document.IsModified());
    // The data range follows the change.
    EXPECT_GT(document.Image().Maximum, 10000);
}

TEST_F(ColourCommand, CurvesCancelledLeaveThePixels) {
    TVelmoDocument& document = Colour();
    auto original = Copy(document.Image());
    curves.Confirm = false;
    journal.Calls.clear();
    command.ColorCurves(nullptr, &document);
    EXPECT_TRUE(SameImage(document.Image(), *original));
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
}

TEST_F(ColourCommand, CurvesOnOkApplyTheThreeChannelsOntoTheDataMaximum) {
    TVelmoDocument& document = Colour();
    auto original = Copy(document.Image());
    auto expected = Copy(document.Image());
    const float maximum = document.Image().Maximum;
    ApplyColorCurves(*expected, curves.Red().Curve, curves.Green().Curve, maximum, 100, 300, 120, 250, 90, 400,
                     curves.Blue().Curve);
    expected->CalcMinMax();
    command.ColorCurves(nullptr, &document);
    EXPECT_TRUE(SameImage(document.Image(), *expected));
    EXPECT_TRUE(SameImage(UndoImage(), *original));
    EXPECT_EQ(UndoImage().Id(), document.Image().Id());
    EXPECT_EQ(document.VisualMode(), 0);
    EXPECT_EQ(document.VisualLow(), 0);
    EXPECT_EQ(document.VisualHigh(), document.Image().Maximum);
    EXPECT_TRUE(document.IsModified());
}

TEST_F(ColourCommand, CurvesOnAMaskedImageChangeOnlyTheSelection) {
    TVelmoDocument& document = Colour();
    TQMask& mask = document.Image().GetMask();
    mask.Allocate();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) mask.SetValue(x, y, 65535);
    auto inside = Copy(document.Image());
    auto outside = Copy(document.Image());
    const float maximum = document.Image().Maximum;
    ApplyColorCurves(*inside, curves.Red().Curve, curves.Green().Curve, maximum, 100, 300, 120, 250, 90, 400,
                     curves.Blue().Curve);
    // Outside the selection the image as it was shown.
    ApplyDisplayStretch(*outside, maximum);
    command.ColorCurves(nullptr, &document);
    for (int p = 1; p <= 3; ++p)
        for (int x : {0, 9, 10, 23}) {
            const TQImage& source = x < 10 ? *inside : *outside;
            EXPECT_EQ(document.Image().Plane(p)->GetPixel(x, 7), std::nearbyint(source.Plane(p)->GetPixel(x, 7)))
                << p << " " << x;
        }
}
