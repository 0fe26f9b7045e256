#include "dialogs/measure/fPhotom.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "views/controls/BiSpin.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const double kPogson = -2.5 / std::numbers::ln10;

struct TPhotomTest : TWithApplication, ::testing::Test {
    TPhotomTest() { InstrumentalZeroPoint() = 24; }
    ~TPhotomTest() override { InstrumentalZeroPoint() = 24; }

    std::unique_ptr<TVelmoDocument> document = MakeDocument(200, 100);
    TFormPhotom form;
    TMessageRecorder messages;

    // A star of that flux; a P star when it has a catalogue magnitude.
    TStarItem& AddStar(double adu, double mag, bool reference) {
        TStarItem star;
        star.Adu = adu;
        star.Mag = mag;
        star.FlagP = reference;
        star.HasMag = reference;
        document->Stars().Add(star);
        return document->Stars()[document->Stars().Count() - 1];
    }
    void Calibrate(double k1, double poly1) {
        document->Image().PhotoValid = true;
        document->Image().PhotoPoly[0] = k1;
        document->Image().PhotoPoly[1] = poly1;
    }
    void Type(TNumEdit* edit, const QString& text) {
        form.show();
        QApplication::setActiveWindow(&form);
        edit->setFocus();
        ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
        edit->clear();
        edit->setText(text);
    }
};

TEST_F(TPhotomTest, K2IsShownPerDecimalLogarithmAndStoredPerNaturalOne) {
    Calibrate(20, kPogson);
    form.LoadDocument(*document);
    EXPECT_EQ(form.EdPoly1()->text(), "-2.5");
    EXPECT_EQ(form.EdPoly0()->text(), "20");
    Type(form.EdPoly1(), "-2.5");
    EXPECT_DOUBLE_EQ(document->Image().PhotoPoly[1], kPogson);
    form.reject();
}

TEST_F(TPhotomTest, InstrumentalMagnitudesStartAt24AndKeepAnEditedZeroPoint) {
    AddStar(1000, 0, false);
    form.LoadDocument(*document);
    EXPECT_FALSE(form.ButOk()->isEnabled());
    form.ButInstMagClick();
    EXPECT_EQ(form.EdPoly0()->text(), "24");
    EXPECT_EQ(form.EdPoly1()->text(), "-2.5");
    EXPECT_EQ(form.EdVal()->text(), "1000");
    EXPECT_EQ(form.EdMag()->text(), "16.5");
    EXPECT_DOUBLE_EQ(document->Stars()[0].Mag, 16.5);
    EXPECT_TRUE(form.ButOk()->isEnabled());

    Type(form.EdPoly0(), "22");
    EXPECT_DOUBLE_EQ(document->Image().PhotoPoly[0], 22);
    EXPECT_DOUBLE_EQ(document->Stars()[0].Mag, 14.5);
    form.ButOkClick();

    auto other = MakeDocument(50, 50);
    form.LoadDocument(*other);
    form.ButInstMagClick();
    EXPECT_DOUBLE_EQ(other->Image().PhotoPoly[0], 22);
}

TEST_F(TPhotomTest, FourReferencesWithAnOutlierStopAtThree) {
    const double adu[4] = {1000, 2000, 5000, 10000};
    for (int i = 0; i < 4; ++i) AddStar(adu[i], 20 - 2.5 * std::log10(adu[i]) + (i == 1 ? 3 : 0), true);
    TStarItem& other = AddStar(4000, 0, false);
    form.LoadDocument(*document);
    EXPECT_EQ(document->Stars().CountPhotometric(), 3);
    EXPECT_FALSE(document->Stars()[1].FlagP);
    EXPECT_TRUE(form.Label2()->text().endsWith(":   3"));
    EXPECT_NEAR(document->Image().PhotoPoly[1], kPogson, 1e-9);
    EXPECT_NEAR(other.Mag, 20 - 2.5 * std::log10(4000.0), 0.0005);
    EXPECT_EQ(other.EMag, -1);
}

TEST_F(TPhotomTest, ZeroFluxIsMinus99InTheReductionAnd99Elsewhere) {
    AddStar(1000, 12.5, true);
    AddStar(10000, 10, true);
    TStarItem& dark = AddStar(0, 0, false);
    form.LoadDocument(*document);
    EXPECT_EQ(dark.Mag, -99);
    form.UpdateStarMagnitudes();
    EXPECT_EQ(dark.Mag, 99);
    EXPECT_EQ(document->Image().FluxToMagnitude(0), 99);
}

TEST_F(TPhotomTest, SavesTheReferenceFileAndRefusesAnUnreadableOne) {
    Calibrate(24, kPogson);
    form.LoadDocument(*document);
    TFakeFileDialogs files;
    files.FileName = TemporaryPath("saved.ppo");
    form.butsaClick();
    EXPECT_EQ(files.Extension, "ppo");
    EXPECT_EQ(ReadBytes(files.FileName), ReadBytes(TestDataPath("reduction/known.ppo")));

    WriteBytes(files.FileName, "Velmorix photometric file\r\n 2.0E+0001\r\nnan\r\n");
    Calibrate(21, -1);
    form.butopClick();
    EXPECT_EQ(document->Image().PhotoPoly[0], 21);
    EXPECT_EQ(document->Image().PhotoPoly[1], -1);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Incompatible file format\r" + files.FileName);

    files.FileName = TestDataPath("reduction/known.ppo");
    document->Image().PhotoValid = false;
    form.butopClick();
    EXPECT_TRUE(document->HasPhotometry());
    EXPECT_DOUBLE_EQ(document->Image().PhotoPoly[1], kPogson);
    EXPECT_EQ(form.EdPoly1()->text(), "-2.5");
}

// A rejected fit, and a singular one (two stars of one flux), both undone by Cancel.
class TPhotomCancelTest : public TPhotomTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TPhotomCancelTest, CancelRestoresTheNumbersAndTheFlag) {
    const bool singular = GetParam();
    Calibrate(21.25, -0.9);
    const double adu[4] = {1000, 2000, 5000, 10000};
    for (int i = 0; i < (singular ? 2 : 4); ++i)
        AddStar(singular ? 1000 : adu[i], 20 - 2.5 * std::log10(adu[i]) + (i == 1 ? 3 : 0), true);
    form.LoadDocument(*document);
    EXPECT_EQ(document->HasPhotometry(), !singular);
    ASSERT_EQ(messages.Messages.size(), singular ? 1u : 0u);
    if (singular) {
        EXPECT_EQ(messages.Messages[0].Text, "Error: no solutions");
    }
    EXPECT_NE(document->Image().PhotoPoly[0], 21.25);
    form.ButCancelClick();
    EXPECT_TRUE(document->HasPhotometry());
    EXPECT_EQ(document->Image().PhotoPoly[0], 21.25);
    EXPECT_EQ(document->Image().PhotoPoly[1], -0.9);
    EXPECT_EQ(document->Stars().CountPhotometric(), singular ? 2 : 4);
}

INSTANTIATE_TEST_SUITE_P(Fits, TPhotomCancelTest, ::testing::Bool());

} // namespace
