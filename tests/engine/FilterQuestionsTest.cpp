// The questions that fill filter operation records.
#include "FilterFakes.h"

#include <gtest/gtest.h>

using namespace filter_test;

namespace {

struct TField {
    double lower, upper, value, step;
    bool fractions;
};

// One row expects one question, and its number of fields is also the Count the fake must log.
// Limits that depend on the image follow from 200 x 100 pixels: rows end at 99, columns at 199,
// and code 56 proposes the centre 199 / 2 = 99.5 and 99 / 2 = 49.5.
struct TQuestionCase {
    int code;
    const char* caption;
    const char* unit;
    std::vector<TField> fields;
    bool recall;
};

constexpr bool W = false; // whole numbers
constexpr bool F = true;  // fractions

// On a 200 x 100 image with data up to 4095, for a document without selection or marks.
const TQuestionCase kQuestions[] = {
    {0, "Offset ? ", "", {{-1e15, 1e15, 0, 1, F}}, true},
    {1, "Pedestal ? ", "", {{-65535, 65535, 0, 1, W}}, true},
    {2, "Multiplicative coefficient ? ", "x", {{0, 1e9, 1, 0.1, F}}, true},
    {3, "Divisor ?", "\\", {{0.00001, 100000, 2, 0.1, F}}, true},
    {4, "Normalization ? ", "", {{1, 1e15, 4095, 1, W}}, true},
    {5, "Coefficient ? ", "", {{0, 1e9, 1000, 100, W}}, true},
    {6, "Coefficient ?  ", "", {{0, 0.9, 0.002, 0.0005, F}}, true},
    {7, "Strength ? ", "%", {{0, 100, 30, 1, W}}, true},
    {8, "Row ? ", "", {{0, 99, 0, 1, W}}, false},
    {9, "Column ? ", "", {{0, 199, 0, 1, W}}, false},
    {10, "Strength ? ", "%", {{0, 100, 30, 1, W}}, true},
    {11, "Strength ? ", "%", {{0, 100, 30, 1, W}}, true},
    {12, "Strength ? ", "%", {{0, 100, 30, 1, W}}, true},
    {14, "Saturation ? ", "", {{0, 4095, 4095, 409.5, W}}, true},
    {18, "Sigma ? ", "", {{0.2, 100, 0.7, 0.1, F}}, true},
    {19, "Cell size ? ", "", {{3, 99, 3, 2, W}}, true},
    {20, "Cell size ? ", "", {{3, 99, 3, 2, W}}, true},
    {21, "Cell size ? ", "", {{3, 99, 3, 2, W}}, true},
    {22, "Cell size ? ", "", {{3, 99, 3, 2, W}}, true},
    {23, "Cell size ? ", "", {{3, 99, 3, 2, W}}, true},
    {24, "Strength?", "", {{0, 100, 20, 1, W}}, false},
    {25, "Strength,Adaptive?", "", {{0, 100, 20, 1, W}, {0, 100, 50, 1, W}}, true},
    {26, "Strength?", "", {{0, 100, 20, 1, W}}, false},
    {27, "Strength,Adaptive?", "", {{0, 100, 20, 1, W}, {0, 100, 50, 1, W}}, true},
    {28, "Cell size ? ", "", {{3, 99, 3, 2, W}}, true},
    {29, "Cell size ? ", "", {{3, 99, 3, 2, W}}, true},
    {30, "Radius ? ", "", {{1, 5000, 5, 1, W}}, true},
    {43, " Min X , Max X ? ", "", {{0, 199, 0, 1, W}, {1, 199, 199, 1, W}}, true},
    {44, " Min X , Max X ? ", "", {{0, 199, 0, 1, W}, {1, 199, 199, 1, W}}, true},
    {45, " Min Y , Max Y ? ", "", {{0, 99, 0, 1, W}, {1, 99, 99, 1, W}}, true},
    {46, " Min Y , Max Y ? ", "", {{0, 99, 0, 1, W}, {1, 99, 99, 1, W}}, true},
    {47, " Delta X , Delta Y ? ", "", {{-199, 199, 0, 1, F}, {-99, 99, 0, 1, F}}, true},
    {48, " Delta X , Delta Y ?  ", "", {{-100, 100, 1, 0.5, F}, {-100, 100, 1, 0.5, F}}, true},
    {49, "Minimum threshold , new value ?", "", {{-1e20, 1e20, 0, 1, W}, {-1e20, 1e20, 0, 1, W}}, true},
    {50, "Maximum threshold , new value ?", "", {{-1e20, 1e20, 65535, 1, W}, {-1e20, 1e20, 65535, 1, W}}, true},
    {52, "Threshold, Sigma, Strength ?", "", {{-1e20, 1e20, 1000, 10, F}, {0, 100, 3, 0.1, F}, {0, 100, 50, 1, F}}, false},
    {53, "Sigma, Opacity, Kernel ?", "", {{0, 100, 1.5, 0.1, F}, {0, 100, 80, 5, F}, {1, 5, 5, 1, W}}, false},
    {54, "Sigma , Coefficient ?", "", {{0.2, 15, 1.5, 0.1, F}, {0.2, 20, 3, 0.2, F}}, true},
    {55, "Sigma , Coefficient ? ", "", {{0.2, 15, 1.2, 0.1, F}, {0.2, 20, 2, 0.2, F}}, true},
    {56, " X , Y , Angle", "", {{0, 199, 99.5, 0.5, F}, {0, 99, 49.5, 0.5, F}, {-360, 360, 0, 0.5, F}}, false},
    {73, " X , Y ? ", "", {{1, 20000, 320, 1, W}, {1, 20000, 240, 1, W}}, true},
};

// GoogleTest builds a new fixture for each test, so queue, log and record start fresh. The fakes
// are declared first and are therefore destroyed last.
class FilterQuestions : public ::testing::Test {
protected:
    FilterQuestions() {
        document.Image().Allocate(200, 100, false);
        // Set by hand, since no pixels are written. Code 14 takes its limit and proposal from this
        // maximum, and its step of 409.5 is a tenth of it.
        document.Image().Maximum = 4095;
        document.Image().Background = 100;
    }
    TInstalledFakes fakes;
    TFakeDocument document{"a.fit", 1};
    TFilterManager record;
};

} // namespace

TEST_F(FilterQuestions, EveryNumberQuestionAsksItsCaptionLimitsProposalAndStep) {
    // The angle field shows the last angle: 0 here.
    fakes.Ask.Answers = {TAnswer{true, {1, 1, 0}, ""}};
    // Sets the remembered angle to a known 0, so that the row for code 56 does not depend on
    // earlier answers. The call also uses up the queued answer, so the questions in the loop are
    // confirmed with their proposals.
    AskOperationParameters(record, nullptr, nullptr, 56);
    for (const TQuestionCase& c : kQuestions) {
        // An emptied log lets the size check prove that this code asked exactly once.
        fakes.Ask.Asked.clear();
        AskOperationParameters(record, &document.Image(), &document, c.code);
        ASSERT_EQ(fakes.Ask.Asked.size(), 1u) << c.code;
        const TAsked& asked = fakes.Ask.Asked[0];
        EXPECT_EQ(asked.Count, static_cast<int>(c.fields.size())) << c.code;
        EXPECT_EQ(asked.Caption, c.caption) << c.code;
        EXPECT_EQ(asked.Unit, c.unit) << c.code;
        EXPECT_EQ(asked.Recall, c.recall) << c.code;
        for (size_t i = 0; i < c.fields.size() && i < asked.Fields.size(); ++i) {
            const TAskField& f = asked.Fields[i];
            EXPECT_EQ(f.Lower, c.fields[i].lower) << c.code << " field " << i;
            EXPECT_EQ(f.Upper, c.fields[i].upper) << c.code << " field " << i;
            EXPECT_EQ(f.Value, c.fields[i].value) << c.code << " field " << i;
            EXPECT_EQ(f.Step, c.fields[i].step) << c.code << " field " << i;
            EXPECT_EQ(f.Fractions, c.fields[i].fractions) << c.code << " field " << i;
        }
        EXPECT_FALSE(record.Cancelled) << c.code;
        EXPECT_EQ(record.AskAtRun, 0) << c.code;
    }
}

TEST_F(FilterQuestions, AnswersAreStoredInTheirParameters) {
    struct Case {
        int code;
        std::vector<double> answers;
        std::vector<std::pair<int, double>> stored; // parameter index, value
    };
    // Several rows store something other than the plain answer: code 43 sorts 150, 20 into 20,
    // 150; code 52 rounds 2.34567 to three decimals; code 53 divides 80 by 100; code 56 puts the
    // first two answers into parameters 4 and 5 and the angle into 0. Parameters not listed in a
    // row are not checked.
    const Case cases[] = {
        {0, {100}, {{0, 100}, {1, ParamNotGiven}}},
        {25, {30, 60}, {{0, 30}, {1, 60}}},
        {43, {150, 20}, {{0, 20}, {1, 150}}}, // exchanged
        {52, {500, 2.34567, 40}, {{0, 500}, {1, 2.346}, {2, 40}}},
        {53, {1.5, 80, 4}, {{0, 1.5}, {1, 0.8}, {2, 4}}},
        {56, {100, 50, 45}, {{4, 100}, {5, 50}, {0, 45}, {1, ParamNotGiven}}},
        {73, {640, 480}, {{0, 640}, {1, 480}}},
    };
    for (const Case& c : cases) {
        fakes.Ask.Answers = {TAnswer{true, c.answers, ""}};
        AskOperationParameters(record, &document.Image(), &document, c.code);
        for (const auto& [index, value] : c.stored) EXPECT_DOUBLE_EQ(record.Params[index], value) << c.code;
        EXPECT_EQ(record.Text, kNoText);
    }
    // The rotation's angle field keeps the last value.
    AskOperationParameters(record, &document.Image(), &document, 56);
    // Code 73 has since put 640 into parameter 0, so the 45 shown here does not come from that
    // parameter.
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[2].Value, 45);
}

TEST_F(FilterQuestions, SelectionAndMarksGiveProposalsAndRecall) {
    document.Rectangle = TFakeDocument::TRect{20, 60, 10, 30};
    document.Marks = {{12, 34}, {56, 78}};
    AskOperationParameters(record, &document.Image(), &document, 45);
    // The reference points into the log, and a further question may move its elements, so the band
    // is checked before the next call.
    const TAsked& band = fakes.Ask.Asked.back();
    // Rows 10..30 come from the selection, not the marks, and recall is off, whereas the same code
    // without a selection expects it on.
    EXPECT_EQ(band.Fields[0].Value, 10);
    EXPECT_EQ(band.Fields[1].Value, 30);
    EXPECT_FALSE(band.Recall);
    EXPECT_EQ(record.Point2X, 56);
    EXPECT_EQ(record.Point2Y, 78);

    AskOperationParameters(record, &document.Image(), &document, 8);
    // The proposal is the y of the first mark. Recall is on here but off in the table, where there
    // is no mark.
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[0].Value, 34);
    EXPECT_TRUE(fakes.Ask.Asked.back().Recall);

    AskOperationParameters(record, &document.Image(), &document, 56);
    // The first mark wins over the selection, whose centre would be 40, 20.
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[0].Value, 12);
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[1].Value, 34);
}

// The largest image is 20000 pixels wide and high, so its last index is 19999. Code 56 proposes 0
// instead of a centre, and code 14 proposes a fixed 60000, since there is no image maximum to take
// it from.
TEST_F(FilterQuestions, WithoutAnImageTheLimitsAreTheLargestImage) {
    AskOperationParameters(record, nullptr, nullptr, 47);
    EXPECT_EQ(record.MaxX, 19999);
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[1].Upper, 19999);
    AskOperationParameters(record, nullptr, nullptr, 56);
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[0].Value, 0);
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[0].Upper, 20000);
    AskOperationParameters(record, nullptr, nullptr, 14);
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[0].Value, 60000);
    EXPECT_EQ(fakes.Ask.Asked.back().Fields[0].Upper, 1e20);
}

TEST_F(FilterQuestions, SaturationProposalFollowsTheImageMaximum) {
    struct Case {
        float maximum, background;
        double proposal;
    };
    // For 5000 over a background of 1000 the proposal is 4600, which is 1000 plus nine tenths of
    // the 4000 between them. The rows at 4095 and 65535 expect the maximum itself, and 70000 gives
    // a proposal of 65535 while the upper limit remains 70000.
    for (const Case& c : {Case{4095, 0, 4095}, Case{5000, 1000, 4600}, Case{70000, 1000, 65535}, Case{65535, 0, 65535}}) {
        document.Image().Maximum = c.maximum;
        document.Image().Background = c.background;
        AskOperationParameters(record, &document.Image(), nullptr, 14);
        EXPECT_EQ(fakes.Ask.Asked.back().Fields[0].Value, c.proposal) << c.maximum;
        EXPECT_EQ(fakes.Ask.Asked.back().Fields[0].Upper, c.maximum) << c.maximum;
    }
}

TEST_F(FilterQuestions, CodesWithoutAQuestionAskNothing) {
    for (const int code : {13, 15, 16, 17, 31, 37, 42, 51, 74, 76, 200}) {
        AskOperationParameters(record, &document.Image(), &document, code);
        EXPECT_FALSE(record.Cancelled) << code;
        EXPECT_EQ(record.AskAtRun, 0) << code;
        EXPECT_EQ(record.Text, kNoText) << code;
        // Codes 13 and 15 to 17 store 0 in parameter 0 although nothing is asked; the others leave
        // it not given. The descriptions below show the difference: "0 " for 13 and an empty text
        // for 31.
        const bool zero = code == 13 || (code >= 15 && code <= 17);
        EXPECT_EQ(record.Params[0], zero ? 0 : ParamNotGiven) << code;
        for (int i = 1; i < 8; ++i) EXPECT_EQ(record.Params[i], ParamNotGiven) << code;
    }
    EXPECT_TRUE(fakes.Ask.Asked.empty());
    AskOperationParameters(record, nullptr, nullptr, 31);
    EXPECT_EQ(DescribeOperation(record, &fakes.Documents), "");
    AskOperationParameters(record, nullptr, nullptr, 13);
    EXPECT_EQ(DescribeOperation(record, &fakes.Documents), "0 ");
}

TEST_F(FilterQuestions, AnUnconfirmedQuestionAsksAgainAtRun) {
    for (const int code : {0, 14, 47, 56}) {
        fakes.Ask.Answers = {TAnswer{false, {}, ""}};
        AskOperationParameters(record, nullptr, nullptr, code);
        EXPECT_TRUE(record.Cancelled) << code;
        EXPECT_EQ(record.AskAtRun, 1) << code;
        EXPECT_EQ(DescribeOperation(record, &fakes.Documents), "?") << code;
    }
    // A simple question that is not confirmed stores nothing.
    fakes.Ask.Answers = {TAnswer{false, {}, ""}};
    AskOperationParameters(record, nullptr, nullptr, 0);
    EXPECT_EQ(record.Params[0], ParamNotGiven);
}

TEST_F(FilterQuestions, WithoutQuestionDialogsNothingIsConfirmed) {
    // Only the question dialogs are removed. Codes 57 and 75 go through the Dialogs hooks instead,
    // and none is installed here, so both routes must end as unconfirmed.
    FilterServices().Ask = nullptr;
    for (const int code : {0, 25, 53, 57, 58, 59, 75}) {
        AskOperationParameters(record, nullptr, nullptr, code);
        EXPECT_TRUE(record.Cancelled) << code;
        EXPECT_EQ(record.AskAtRun, 1) << code;
    }
}

TEST_F(FilterQuestions, FormulaMustBeGivenAndFitTheStoredForm) {
    fakes.Ask.Answers = {TAnswer{true, {}, "v*2"}};
    AskOperationParameters(record, nullptr, nullptr, 58);
    EXPECT_FALSE(record.Cancelled);
    EXPECT_EQ(record.Text, "v*2");
    EXPECT_EQ(fakes.Ask.Asked.back().Caption, "Formula");
    EXPECT_TRUE(fakes.Ask.Asked.back().Recall);

    // An empty formula counts as not confirmed even though the dialog was confirmed, and it is
    // asked again at run.
    fakes.Ask.Answers = {TAnswer{true, {}, ""}};
    AskOperationParameters(record, nullptr, nullptr, 58);
    EXPECT_TRUE(record.Cancelled);
    EXPECT_EQ(record.AskAtRun, 1);

    // The longest formula accepted has 4095 characters; one more and it is refused as a whole,
    // leaving no text and not a shortened one.
    fakes.Ask.Answers = {TAnswer{true, {}, std::string(4095, 'v')}};
    AskOperationParameters(record, nullptr, nullptr, 58);
    EXPECT_FALSE(record.Cancelled);
    fakes.Ask.Answers = {TAnswer{true, {}, std::string(4096, 'v')}};
    AskOperationParameters(record, nullptr, nullptr, 58);
    EXPECT_TRUE(record.Cancelled);
    EXPECT_EQ(record.Text, kNoText);
}

TEST_F(FilterQuestions, DialogQuestionsStoreTheirFieldsWhateverTheResult) {
    // Hooks set through this reference last until the fixture puts the old services back. The fill
    // hook keeps references to locals of this test, so it must not be called after the test body
    // ends.
    TFilterDialogs& dialogs = FilterServices().Dialogs;
    std::string fillCaption;
    int fillMaxX = 0;
    TFilterDocument* fillDocument = nullptr;
    dialogs.AskIsophotes = [](TIsophoteSettings& s) {
        // Fills the settings and then reports false: the record must be marked cancelled and yet
        // hold 100, 900, 50 and 1 for true.
        s = {100, 900, 50, true};
        return false;
    };
    dialogs.AskFill = [&](const std::string& caption, int maxX, int, TFilterDocument* d, TFillSettings& s) {
        fillCaption = caption, fillMaxX = maxX, fillDocument = d;
        // The numbers differ from one another so that a swapped parameter shows. In member order
        // they go to parameters 4, 6, 5, 7, 0, 1 and 2, and 3 is not given.
        s = {2.7, 10, 3, 8, 50, 5, 1};
        return true;
    };
    dialogs.AskFindStars = [](TStarSearchSettings& s) {
        // In member order these go to parameters 0, 2, 3, 4, 6, 5 and 7: 400 and 100 change
        // places, and parameter 1 is not given.
        s = {25, 1.5, 6, 5, 400, 100, 60000};
        return true;
    };

    AskOperationParameters(record, &document.Image(), nullptr, 57);
    EXPECT_TRUE(record.Cancelled);
    EXPECT_EQ(record.AskAtRun, 1);
    EXPECT_EQ(std::vector<double>(record.Params, record.Params + 4), (std::vector<double>{100, 900, 50, 1}));

    AskOperationParameters(record, &document.Image(), &document, 60);
    EXPECT_FALSE(record.Cancelled);
    EXPECT_EQ(fillCaption, "Fill outside");
    EXPECT_EQ(fillMaxX, 199);
    EXPECT_EQ(fillDocument, &document);
    EXPECT_EQ(std::vector<double>(record.Params, record.Params + 8), (std::vector<double>{50, 5, 1, ParamNotGiven, 2.7, 3, 10, 8}));

    AskOperationParameters(record, nullptr, nullptr, 75);
    EXPECT_EQ(std::vector<double>(record.Params, record.Params + 8), (std::vector<double>{25, ParamNotGiven, 1.5, 6, 5, 100, 400, 60000}));
}

TEST_F(FilterQuestions, SecondImageIsChosenAmongTheOpenImages) {
    TFakeDocument m51("m51.fit", 3);
    // No image open: nothing is asked and the record keeps "void".
    AskOperationParameters(record, nullptr, nullptr, 62);
    EXPECT_TRUE(fakes.Ask.Asked.empty());
    EXPECT_FALSE(record.Cancelled);
    EXPECT_EQ(record.Text, kNoText);

    fakes.Documents.List = {&document, &m51};
    // The fake hands out Chosen without looking at List. Both are needed: an open document makes
    // the question come up, and Chosen answers it.
    fakes.Ask.Chosen = &m51;
    AskOperationParameters(record, nullptr, nullptr, 62);
    EXPECT_EQ(fakes.Ask.Asked.back().Count, 5);
    EXPECT_EQ(fakes.Ask.Asked.back().Caption, "Subtract:");
    EXPECT_EQ(record.Text, "m51.fit");
    // The description is the stored name followed directly by the numbered name of the open
    // document: m51.fit and #3 m51.fit.
    EXPECT_EQ(DescribeOperation(record, &fakes.Documents), "m51.fit#3 m51.fit");

    // The record still holds m51.fit from the question above, so this also proves that an
    // unconfirmed choice removes the old text.
    fakes.Ask.Answers = {TAnswer{false, {}, ""}};
    AskOperationParameters(record, nullptr, nullptr, 62);
    EXPECT_TRUE(record.Cancelled);
    EXPECT_EQ(record.AskAtRun, 1);
    EXPECT_EQ(record.Text, kNoText);
}

TEST_F(FilterQuestions, AlignmentAsksItsDialogForTheChosenReference) {
    TFakeDocument reference("ref.fit", 2);
    fakes.Documents.List = {&reference};
    fakes.Ask.Chosen = &reference;
    AskOperationParameters(record, nullptr, nullptr, 69);
    EXPECT_TRUE(record.Cancelled); // no alignment dialog yet

    TFilterDocument* asked = nullptr;
    // The hook gets the chosen reference image, and its settings go to parameters 0 and 4 to 7,
    // with 1 to 3 not given.
    FilterServices().Dialogs.AskAlignment = [&](TFilterDocument& d, TAlignSettings& s) {
        asked = &d;
        s = {2, 10, 20, 30, 40};
        return true;
    };
    AskOperationParameters(record, nullptr, nullptr, 69);
    EXPECT_FALSE(record.Cancelled);
    EXPECT_EQ(asked, &reference);
    EXPECT_EQ(record.Text, "ref.fit");
    EXPECT_EQ(std::vector<double>(record.Params, record.Params + 8), (std::vector<double>{2, ParamNotGiven, ParamNotGiven, ParamNotGiven, 10, 20, 30, 40}));
}
