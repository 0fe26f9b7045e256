#include "dialogs/DialogParts.h"
#include "dialogs/measure/ReductionRules.h"
#include "dialogs/measure/fAstrom.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "views/controls/BiSpin.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 800;

struct TAstromTest : TWithApplication, ::testing::Test {
    std::unique_ptr<TVelmoDocument> document = MakeDocument(kWidth, kHeight);
    TFormAstrom form;
    TMessageRecorder messages;

    void AddField(const std::string& name, int count = 100) {
        for (const TFieldPoint& p : ReadField(name))
            if (p.Kind == 'S' && count-- > 0) AddReferenceStar(document->Stars(), p.X, p.Y, p.Ra, p.Dec);
    }
    double SkyText(TNumEdit* edit) { return edit->text().toDouble(); }
};

TEST(RaDifferenceTest, WrapsAcrossZeroHours) {
    EXPECT_NEAR(RaDifference(359.9999, 0.0001), -0.0002, 1e-9);
    EXPECT_NEAR(RaDifference(0.0001, 359.9999), 0.0002, 1e-9);
    EXPECT_NEAR(RaDifference(150.5, 150.25), 0.25, 1e-12);
}

class TAstromFieldTest : public TAstromTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TAstromFieldTest, FitsTheAstropyFieldAndConvertsItsPixels) {
    const std::vector<TFieldPoint> field = ReadField(GetParam());
    AddField(GetParam());
    // The centre pixel as a star without catalogue coordinates.
    document->Stars().AddCatalogStar(kWidth / 2.0, kHeight / 2.0, 0, 0);
    TStarList& stars = document->Stars();
    const int last = stars.Count() - 1;
    stars[last].FlagA = false;
    stars[last].HasCoords = false;

    form.LoadDocument(*document);
    ASSERT_TRUE(document->HasAstrometry());
    EXPECT_TRUE(messages.Messages.empty());
    EXPECT_EQ(stars.CountAstrometric(), last);
    for (int i = 0; i < last; ++i) EXPECT_LE(stars[i].EPos, 0.01) << "star " << i;
    EXPECT_EQ(stars[last].EPos, -1);
    EXPECT_TRUE(stars[last].HasCoords);
    EXPECT_TRUE(form.ButOk()->isEnabled());
    EXPECT_TRUE(HasWindowColour(*form.EdRa()));
    EXPECT_TRUE(form.MemoPol()->toPlainText().startsWith("OK\n\n"));

    for (const TFieldPoint& p : field) {
        if (p.Kind != 'C') continue;
        form.EdX()->SetValue(p.X);
        form.EdY()->SetValue(p.Y);
        form.ConvertPixelToSky(true);
        EXPECT_NEAR(RaDifference(SkyText(form.EdRa()), p.Ra), 0, 1e-6) << p.X << " " << p.Y;
        EXPECT_NEAR(SkyText(form.EdDe()), p.Dec, 1e-6) << p.X << " " << p.Y;
        form.ConvertSkyToPixel(true);
        EXPECT_NEAR(SkyText(form.EdX()), p.X, 0.01);
        EXPECT_NEAR(SkyText(form.EdY()), p.Y, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, TAstromFieldTest, ::testing::Values("field_ra150.txt", "field_across0h.txt"));

TEST_F(TAstromTest, NonReferenceStarsGetTheirSkyPositionToSixDecimals) {
    AddField("field_ra150.txt");
    const TFieldPoint centre = ReadField("field_ra150.txt").back();
    document->Stars().AddCatalogStar(centre.X, centre.Y, 0, 0);
    TStarItem& star = document->Stars()[document->Stars().Count() - 1];
    star.FlagA = false;
    form.LoadDocument(*document);
    EXPECT_NEAR(star.Ra, centre.Ra, 1e-6);
    EXPECT_NEAR(star.Dec, centre.Dec, 1e-6);
    EXPECT_DOUBLE_EQ(star.Ra * 1e6, std::nearbyint(star.Ra * 1e6));
    EXPECT_EQ(star.EPos, -1);
}

TEST_F(TAstromTest, OneStarOffAmongFiveIsRejectedOnceAndALargerLimitBringsItBack) {
    AddField("field_ra150.txt", 5);
    document->Stars()[2].Dec += 3.0 / 3600;
    form.LoadDocument(*document);
    EXPECT_EQ(document->Stars().CountAstrometric(), 4);
    EXPECT_FALSE(document->Stars()[2].FlagA);
    EXPECT_TRUE(form.Label2()->text().endsWith(":   4"));

    form.EdOc()->SetValue(5);
    form.Reduce();
    EXPECT_EQ(document->Stars().CountAstrometric(), 5);
    EXPECT_TRUE(document->Stars()[2].FlagA);
    EXPECT_GT(document->Stars()[2].EPos, 0.75);
}

TEST_F(TAstromTest, OfEqualLargestResidualsTheEarlierStarIsRejected) {
    // Point-symmetric about the centre, with the same error on one mirrored pair: their
    // residuals are equal.
    const std::string name = "field_ra150.txt";
    const TFieldPoint centre = ReadField(name).back();
    // The sky positions of the pixels through the solution of the reference field.
    AddField(name);
    TFormAstrom reference;
    reference.LoadDocument(*document);
    auto sky = MakeDocument(kWidth, kHeight);
    const double offsets[5][2] = {{-300, 250}, {-300, -250}, {300, 250}, {300, -250}, {0, 0}};
    const double errors[5] = {0, 3, 3, 0, 0};
    for (int i = 0; i < 5; ++i) {
        double ra = 0, dec = 0;
        document->Image().PixelToSky(centre.X + offsets[i][0], centre.Y + offsets[i][1], ra, dec);
        AddReferenceStar(sky->Stars(), centre.X + offsets[i][0], centre.Y + offsets[i][1], ra,
                         dec + errors[i] / 3600);
    }
    form.LoadDocument(*sky);
    EXPECT_EQ(sky->Stars().CountAstrometric(), 4);
    EXPECT_FALSE(sky->Stars()[1].FlagA);
    EXPECT_TRUE(sky->Stars()[2].FlagA);
}

TEST_F(TAstromTest, WithoutReferencesOrSolutionCancelIsFocusedAndTheConverterGrey) {
    document->Stars().AddStar(10, 10, 0, 5, 3, 6);
    form.LoadDocument(*document);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.focusWidget(), form.ButCancel());
    EXPECT_FALSE(form.ButOk()->isEnabled());
    EXPECT_FALSE(form.EdOc()->isEnabled());
    EXPECT_FALSE(HasWindowColour(*form.EdX()));
    EXPECT_FALSE(HasWindowColour(*form.EdDe()));
    form.reject();
}

TEST_F(TAstromTest, SavesTheSolutionByteForByteAsTheReferenceFile) {
    const double known[8] = {2.6179938779914944, 0.3490658503988659, -5.2e-06, 3.0e-06, 1.0, 0.0, -12345.678, 1e-300};
    std::memcpy(document->Image().Solution, known, sizeof known);
    document->Image().AstroValid = true;
    form.LoadDocument(*document);
    TFakeFileDialogs files;
    files.FileName = TemporaryPath("saved.apo");
    form.butsaClick();
    EXPECT_EQ(files.Extension, "apo");
    EXPECT_EQ(ReadBytes(files.FileName), ReadBytes(TestDataPath("reduction/known.apo")));
}

TEST_F(TAstromTest, OpensAFileAndRefusesOneWithAnUnreadableLineSix) {
    form.LoadDocument(*document);
    TFakeFileDialogs files;
    files.FileName = TestDataPath("reduction/known.apo");
    form.butopClick();
    ASSERT_TRUE(document->HasAstrometry());
    EXPECT_EQ(document->Image().Solution[6], -12345.678);
    EXPECT_TRUE(form.ButOk()->isEnabled());
    EXPECT_TRUE(messages.Messages.empty());

    double before[8];
    std::memcpy(before, document->Image().Solution, sizeof before);
    for (const char* bad : {"nan", "", "x 1.0"}) {
        std::string text = ReadBytes(files.FileName);
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        lines[5] = bad;
        std::string changed;
        for (const std::string& line : lines) changed += line + "\r\n";
        TFakeFileDialogs badFiles;
        badFiles.FileName = TemporaryPath("bad.apo");
        WriteBytes(badFiles.FileName, changed);
        document->Image().AstroValid = false;
        messages.Messages.clear();
        form.butopClick();
        EXPECT_FALSE(document->HasAstrometry()) << bad;
        EXPECT_EQ(std::memcmp(before, document->Image().Solution, sizeof before), 0) << bad;
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text, "Incompatible file format\r" + badFiles.FileName);
        document->Image().AstroValid = true;
    }
}

// A rejected fit, and a failed one (three stars on one line), both undone by Cancel.
class TAstromCancelTest : public TAstromTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TAstromCancelTest, CancelRestoresTheNumbersTheFlagAndTheStars) {
    const bool failing = GetParam();
    const double known[8] = {2.6, 0.35, -5.2e-06, 3.0e-06, 1.0, 0.0, -1.5e-3, 2e-3};
    std::memcpy(document->Image().Solution, known, sizeof known);
    document->Image().AstroValid = true;
    if (failing) {
        for (int i = 0; i < 3; ++i) AddReferenceStar(document->Stars(), 100 + 100 * i, 100 + 100 * i, 150 + 0.01 * i, 20);
    } else {
        AddField("field_ra150.txt", 5);
        document->Stars()[2].Dec += 3.0 / 3600;
    }
    form.LoadDocument(*document);
    EXPECT_EQ(document->HasAstrometry(), !failing);
    EXPECT_EQ(messages.Messages.size(), failing ? 1u : 0u);
    EXPECT_NE(std::memcmp(known, document->Image().Solution, sizeof known), 0);
    form.ButCancelClick();
    EXPECT_TRUE(document->HasAstrometry());
    EXPECT_EQ(std::memcmp(known, document->Image().Solution, sizeof known), 0);
    EXPECT_EQ(document->Stars().CountAstrometric(), failing ? 3 : 5);
}

INSTANTIATE_TEST_SUITE_P(Fits, TAstromCancelTest, ::testing::Bool());

} // namespace
