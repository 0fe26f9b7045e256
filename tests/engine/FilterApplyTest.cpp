// Applying filter operation records to documents.
#include "FilterFakes.h"

#include "engine/IPColor.h"
#include "engine/IPConvolve.h"
#include "engine/IPCosmetic.h"
#include "engine/IPGauss.h"
#include "engine/IPGradient.h"
#include "engine/IPRepair.h"
#include "engine/IPTransform.h"

#include "core/LibUiHooks.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace filter_test;

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 24;

TStarItem StarAt(int x, int y) { return InitStarItem(x, y, kNotGiven, 8, 2, 8); }

// The routine of each code called directly on target, with the undo copy as source.
void RunDirectly(int code, TQImage& t, TQImage& second, const TFilterManager& r) {
    const TQImage& u = UndoImage();
    const double* p = r.Params;
    const float f1 = static_cast<float>(p[0]), f2 = static_cast<float>(p[1]), f3 = static_cast<float>(p[2]);
    const int b = static_cast<int>(p[0]), c = static_cast<int>(p[1]);
    switch (code) {
        case 0: t.AddConstant(f1); break;
        case 1: t.AddConstantWrap(p[0]); break;
        case 2: t.MultiplyConstant(f1); break;
        case 3: t.MultiplyConstant(static_cast<float>(1 / p[0])); break;
        case 4:
            t.CalcMinMaxExact();
            t.ScaleOffset(static_cast<float>(p[0] / (double(t.Maximum) - t.Minimum)),
                          static_cast<float>(-t.Minimum * p[0] / (double(t.Maximum) - t.Minimum)));
            break;
        case 5: t.LogValues(f1); break;
        case 6: t.ExpValues(f1); break;
        case 7: case 11: MedianAdaptiveFilter(t, t, f1); break;
        case 8: t.RepairRow(b); break;
        case 9: t.RepairColumn(b); break;
        case 10: HotPixelPlainFilter(t, t, f1); break;
        case 12: HotPixelBayerFilter(t, t, f1); break;
        case 13: Deinterlace(t); break;
        case 14: DebloomSaturated(t, u, f1); break;
        case 15: t.ExtractChannel(2); break;
        case 16: t.ExtractChannel(1); break;
        case 17: t.ExtractChannel(3); break;
        case 18: GaussFilter(t, u, p[0], 0); break;
        case 19: case 20: MedianFilter(t, u, b, code == 20, true); break;
        case 21: case 22: EroDilaFilter(t, u, b, code == 22); break;
        case 23: ColorDifferenceMedian(t, u, b); break;
        case 24: HighPassFilter(t, u, ScratchPlane(), b, 0, 0); break;
        case 25: HighPassFilter(t, u, ScratchPlane(), b, c, 0); break;
        case 26: LowPassFilter(t, u, ScratchPlane(), b, 0, 0); break;
        case 27: LowPassFilter(t, u, ScratchPlane(), b, c, 0); break;
        case 28: case 29: AverageFilter(t, u, b, code == 29); break;
        case 30: RingMedianFilter(t, u, b); break;
        case 31: t.MirrorHorizontal(); break;
        case 32: t.FlipVertical(); break;
        case 33: t.SwapRowPairs(); break;
        case 34: case 35: SobelFilter(t, u, code == 34); break;
        case 36: case 37: FreemanFilter(t, u, code == 36); break;
        case 38: case 39: RemoveBackgroundAdaptive(t, u, code == 38); break;
        case 40: RemoveVignetting(t); break;
        case 41: RemoveLinearGradient(t); break;
        case 42: RemoveLinearAndVignetting(t); break;
        case 43: BinFilter(t, b, c, false, false); break;
        case 44: BinFilter(t, b, c, false, true); break;
        case 45: BinFilter(t, b, c, true, false); break;
        case 46: BinFilter(t, b, c, true, true); break;
        case 47: ShiftFast(t, false, true, f1, f2); break;
        case 48: GradientFilter(t, u, p[0], p[1]); break;
        case 49: t.ReplaceBelow(f1, f2); break;
        case 50: t.ReplaceAbove(f1, f2); break;
        case 51: {
            TWhiteBalanceData data;
            data.MulR = 1.5f;
            WhiteBalanceImage(t, u, 5, 4, data);
            break;
        }
        case 52: DDPFilterAndCalcStats(t, u, f1, f2, f3); break;
        case 53: DenoiseFilter(t, u, static_cast<int>(p[2]), f1, f2); break;
        case 54: case 55: UnsharpMaskFilter(t, u, code == 55, p[0], p[1]); break;
        case 56: RotateImageAbout(t, u, true, p[4], p[5], p[0]); break;
        case 57: IsoPhotesFilter(t, u, true, 100, 900, 100); break;
        case 58: {
            std::string error;
            FormulaFilter(t, u, "v*2", error);
            break;
        }
        case 59: FillRect(t, u, 2, 10, 3, 8, 1, 50, 0); break;
        case 60: FillOutside(t, u, 2, 10, 3, 8, 1, 50, 0); break;
        case 61: t.Add(second); break;
        case 62: t.Subtract(second); break;
        case 63: t.MultiplyBy(second, 0, 0, 0); break;
        case 64: t.DivideBy(second, 0, 0, 0); break;
        case 65: t.MinWith(second); break;
        case 66: t.MaxWith(second); break;
        case 67: t.AbsDifference(second); break;
        case 68: t.AddWeighted(second, 0.5f, 0.5f); break;
        case 69: t.AddConstant(7); break; // the fake alignment
        case 70: MatchBackground(t, second); break;
        case 71: ApplyDefectMap(t, second.Plane1()); break;
        case 72: {
            const double k = OptimizeDarkCoefficient(t, second);
            t.AddWeighted(second, 1, static_cast<float>(-k));
            break;
        }
        case 73: case 74: break;
        default: FAIL() << code;
    }
}

class FilterApply : public ::testing::Test {
protected:
    FilterApply() {
        FillTestImage(base, kWidth, kHeight, true);
        FillTestImage(secondBase, kWidth, kHeight, true, 99);
        secondBase.CopyTo(second.Image());
        fakes.Documents.List = {&document, &second};
        fakes.Ask.Chosen = &second;
        document.FoundStars = std::vector<TStarItem>{StarAt(10, 10)};
        TFilterDialogs& d = FilterServices().Dialogs;
        d.AskIsophotes = [](TIsophoteSettings& s) {
            s = {100, 900, 100, true};
            return true;
        };
        d.AskFill = [](const std::string&, int, int, TFilterDocument*, TFillSettings& s) {
            s = {2, 10, 3, 8, 50, 0, 1};
            return true;
        };
        d.AskAlignment = [](TFilterDocument&, TAlignSettings& s) {
            s = {1, 5, 6, 7, 8};
            return true;
        };
        d.AlignImages = [this](TQImage& image, TQImage& reference, const TAlignSettings& s) {
            aligned = {double(s.Method), s.X1, s.Y1, s.X2, s.Y2};
            alignedOn = &reference;
            image.AddConstant(7);
            return true;
        };
        d.WhiteBalance = [](TWhiteBalanceData& data, int& mul, int& bias) {
            data.MulR = 1.5f;
            mul = 5;
            bias = 4;
        };
        d.AskFindStars = [](TStarSearchSettings& s) {
            s = {30, 1, 8, 3, 50, 200, 60000};
            return true;
        };
        d.SetFindStars = [this](const TStarSearchSettings& s) { searched = s; };
    }

    // A record as the user confirms it, through its stored form.
    TFilterManager AskedAndStored(int code) {
        TFilterManager asked;
        AskOperationParameters(asked, &document.Image(), &document, code);
        EXPECT_FALSE(asked.Cancelled) << code;
        std::stringstream stream;
        WriteOperation(asked, stream);
        TFilterManager stored;
        ReadOperation(stored, stream);
        return stored;
    }

    TInstalledFakes fakes;
    TQImage base, secondBase;
    TFakeDocument document{"a.fit", 1};
    TFakeDocument second{"b.fit", 2};
    std::vector<double> aligned;
    TQImage* alignedOn = nullptr;
    TStarSearchSettings searched;
};

} // namespace

TEST_F(FilterApply, EveryCodeGivesWhatItsRoutineGives) {
    // Answers where the proposal would leave the image alone.
    const std::map<int, std::vector<double>> answers = {
        {0, {100}}, {1, {50}}, {2, {1.5}}, {8, {5}}, {9, {7}}, {47, {2.5, -1}}, {49, {500, 0}}, {50, {500, 7}}, {56, {12, 9, 30}},
        {58, {}}, {14, {5000}}};
    for (int code = 0; code < kOperationCount; ++code) {
        SCOPED_TRACE(code);
        base.CopyTo(document.Image());
        secondBase.CopyTo(second.Image());
        fakes.Ask.Answers.clear();
        if (code == 58) fakes.Ask.Answers = {TAnswer{true, {}, "v*2"}};
        else if (answers.count(code)) fakes.Ask.Answers = {TAnswer{true, answers.at(code), ""}};
        TFilterManager record = AskedAndStored(code);

        document.Image().SaveUndo();
        ApplyOperation(record, document);
        EXPECT_FALSE(record.Cancelled);

        if (code == 75) {
            // The removed star's disc gets noise of its own on every run.
            EXPECT_LT(document.Image().Plane1().GetPixel(10, 10), 2000);
            EXPECT_EQ(document.Image().Plane1().GetPixel(28, 20), base.Plane1().GetPixel(28, 20));
            continue;
        }
        TQImage expected;
        base.CopyTo(expected);
        secondBase.CopyTo(second.Image());
        expected.SaveUndo();
        RunDirectly(code, expected, second.Image(), record);
        ExpectSamePixels(document.Image(), expected, OperationName(code));
    }
    EXPECT_EQ(aligned, (std::vector<double>{1, 5, 6, 7, 8}));
    EXPECT_EQ(alignedOn, &second.Image());
    EXPECT_EQ(searched.Count, 30);
    EXPECT_EQ(searched.SnMin, 3);
    EXPECT_EQ(searched.SnMax, 50);
    EXPECT_EQ(searched.AduMin, 200);
    EXPECT_EQ(searched.AduMax, 60000);
    EXPECT_EQ(document.Stars().Count(), 0); // cleared after the removal
}

TEST_F(FilterApply, CancelledQuestionIsAskedAgainWhenApplied) {
    base.CopyTo(document.Image());
    TFilterManager record;
    fakes.Ask.Answers = {TAnswer{false, {}, ""}};
    AskOperationParameters(record, nullptr, nullptr, 0);
    ASSERT_EQ(record.AskAtRun, 1);
    EXPECT_EQ(DescribeOperation(record, &fakes.Documents), "?");

    fakes.Ask.Answers = {TAnswer{false, {}, ""}};
    ApplyOperation(record, document);
    EXPECT_TRUE(record.Cancelled);
    ExpectSamePixels(document.Image(), base, "unchanged");

    fakes.Ask.Answers = {TAnswer{true, {100}, ""}};
    ApplyOperation(record, document);
    EXPECT_FALSE(record.Cancelled);
    EXPECT_EQ(record.AskAtRun, 0);
    EXPECT_EQ(document.Image().Plane1().GetPixel(3, 4), base.Plane1().GetPixel(3, 4) + 100);
    const size_t asked = fakes.Ask.Asked.size();
    ApplyOperation(record, document); // keeps its answer
    EXPECT_EQ(fakes.Ask.Asked.size(), asked);
}

TEST_F(FilterApply, LinearScalingMapsTheRangeOntoZeroToP1) {
    TQImage& image = document.Image();
    image.Allocate(3, 1, false);
    const float values[] = {100, 600, 1100};
    for (int x = 0; x < 3; ++x) image.SetPixel(x, 0, values[x]);
    TFilterManager record;
    record.Code = 4;
    record.Params[0] = 4095;
    ApplyOperation(record, document);
    EXPECT_NEAR(image.Plane1().GetPixel(0, 0), 0, 1e-3);
    EXPECT_NEAR(image.Plane1().GetPixel(1, 0), 2047.5, 1e-3);
    EXPECT_NEAR(image.Plane1().GetPixel(2, 0), 4095, 1e-3);

    // An empty range changes nothing.
    image.Fill(5);
    ApplyOperation(record, document);
    EXPECT_EQ(image.Plane1().GetPixel(1, 0), 5);
}

TEST_F(FilterApply, DivideKeepsUnselectedPixelsThroughTheUndoCopy) {
    TQImage& image = document.Image();
    base.CopyTo(image);
    TFilterManager record;
    record.Code = 3;
    record.Params[0] = 0;
    ApplyOperation(record, document);
    EXPECT_FALSE(record.Cancelled);
    ExpectSamePixels(image, base, "divided by 0");

    image.GetMask().Allocate();
    image.GetMask().FillShape(0, 0, 9, 9, 65535, false);
    image.GetMask().UpdateBounds();
    image.SaveUndo();
    record.Params[0] = 2;
    ApplyOperation(record, document);
    EXPECT_FALSE(record.Cancelled);
    EXPECT_EQ(image.Plane1().GetPixel(4, 4), base.Plane1().GetPixel(4, 4) / 2);
    EXPECT_EQ(image.RedPlane().GetPixel(9, 0), base.RedPlane().GetPixel(9, 0) / 2);
    EXPECT_EQ(image.Plane1().GetPixel(20, 20), base.Plane1().GetPixel(20, 20));
    EXPECT_EQ(image.BluePlane().GetPixel(10, 3), base.BluePlane().GetPixel(10, 3));

    // Without this image's undo copy every pixel changes.
    ClearUndo();
    base.CopyTo(image);
    ApplyOperation(record, document);
    EXPECT_EQ(image.Plane1().GetPixel(20, 20), base.Plane1().GetPixel(20, 20) / 2);
}

TEST_F(FilterApply, ClampMinimumReplacesLowPixels) {
    TQImage& image = document.Image();
    image.Allocate(4, 1, false);
    const float values[] = {-3, 9.5, 10, 200};
    for (int x = 0; x < 4; ++x) image.SetPixel(x, 0, values[x]);
    TFilterManager record;
    record.Code = 49;
    record.Params[0] = 10;
    record.Params[1] = 0;
    ApplyOperation(record, document);
    const float expected[] = {0, 0, 10, 200};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(image.Plane1().GetPixel(x, 0), expected[x]) << x;
}

TEST_F(FilterApply, MacroRunnerCodesLeaveTheImageAlone) {
    for (const int code : {73, 74}) {
        base.CopyTo(document.Image());
        TFilterManager record = AskedAndStored(code);
        ApplyOperation(record, document);
        EXPECT_FALSE(record.Cancelled);
        ExpectSamePixels(document.Image(), base, OperationName(code));
    }
}

TEST_F(FilterApply, DeblooomingValueSavesTheUndoCopyFirst) {
    TQImage& image = document.Image();
    base.CopyTo(image);
    ASSERT_NE(UndoImage().Id(), image.Id());
    ApplyOperationValue(14, image, 60000);
    EXPECT_EQ(UndoImage().Id(), image.Id());
    ExpectSamePixels(UndoImage(), base, "undo copy");

    TQImage expected, source;
    base.CopyTo(expected);
    base.CopyTo(source);
    DebloomSaturated(expected, source, 60000);
    ExpectSamePixels(image, expected, "debloomed");
}

TEST_F(FilterApply, TwoImageStepWithItsImageClosedAsksForIt) {
    TFakeDocument m51("m51.fit", 3);
    secondBase.CopyTo(m51.Image());
    TFilterManager record;
    std::fill(std::begin(record.Params), std::end(record.Params), ParamNotGiven);
    record.Code = 62;
    record.Text = "m51.fit";
    EXPECT_EQ(DescribeOperation(record, &fakes.Documents), "?  [m51.fit]");

    base.CopyTo(document.Image());
    fakes.Ask.Chosen = &m51;
    fakes.Documents.List = {&document};
    // Chosen but still not open: nothing to subtract.
    ApplyOperation(record, document);
    ASSERT_EQ(fakes.Ask.Asked.size(), 1u);
    EXPECT_EQ(fakes.Ask.Asked[0].Caption, "Subtract:");
    EXPECT_TRUE(record.Cancelled);
    ExpectSamePixels(document.Image(), base, "nothing applied");

    fakes.Documents.List = {&document, &m51};
    ApplyOperation(record, document);
    EXPECT_FALSE(record.Cancelled);
    EXPECT_EQ(fakes.Ask.Asked.size(), 1u); // found without asking
    EXPECT_EQ(document.Image().Plane1().GetPixel(5, 5),
              base.Plane1().GetPixel(5, 5) - secondBase.Plane1().GetPixel(5, 5));
    EXPECT_EQ(DescribeOperation(record, &fakes.Documents), "m51.fit#3 m51.fit");
}

TEST_F(FilterApply, FailedAlignmentReportsAndKeepsTheImage) {
    std::vector<std::string> messages;
    SetMessageBoxHandler([&](const std::string& caption, const std::string& text, int) {
        messages.push_back(caption + "|" + text);
        return IDOK;
    });
    FilterServices().Dialogs.AlignImages = nullptr;
    base.CopyTo(document.Image());
    TFilterManager record = AskedAndStored(69);
    ApplyOperation(record, document);
    SetMessageBoxHandler(nullptr);
    EXPECT_TRUE(record.Cancelled);
    EXPECT_EQ(messages, (std::vector<std::string>{"Align|Cannot align images with this reference"}));
    ExpectSamePixels(document.Image(), base, "not aligned");
}

TEST_F(FilterApply, WhiteBalanceWithoutItsDialogIsNeutral) {
    FilterServices().Dialogs = TFilterDialogs{};
    base.CopyTo(document.Image());
    document.Image().SaveUndo();
    TFilterManager record = AskedAndStored(51);
    ApplyOperation(record, document);
    TQImage expected;
    base.CopyTo(expected);
    TWhiteBalanceData data;
    ResetWhiteBalance(data);
    WhiteBalanceImage(expected, UndoImage(), 0, 0, data);
    ExpectSamePixels(document.Image(), expected, "neutral white balance");
}

TEST_F(FilterApply, StarRemovalFailsWhenNoStarsCanBeSearched) {
    document.FoundStars.reset();
    base.CopyTo(document.Image());
    document.Image().SaveUndo();
    TFilterManager record = AskedAndStored(75);
    ApplyOperation(record, document);
    EXPECT_TRUE(record.Cancelled);
    ExpectSamePixels(document.Image(), base, "no stars removed");
}

TEST_F(FilterApply, RoutinesStoppedThroughProgressSetCancelled) {
    for (const int code : {19, 30, 38}) {
        base.CopyTo(document.Image());
        document.Image().SaveUndo();
        TFilterManager record = AskedAndStored(code);
        TScopedProgressHandler stop([](int, int, int, int) { return false; });
        ApplyOperation(record, document);
        EXPECT_TRUE(record.Cancelled) << code;
    }
}

TEST_F(FilterApply, FormulaWithAnErrorSetsCancelled) {
    base.CopyTo(document.Image());
    document.Image().SaveUndo();
    fakes.Ask.Answers = {TAnswer{true, {}, "v*("}};
    TFilterManager record = AskedAndStored(58);
    ApplyOperation(record, document);
    EXPECT_TRUE(record.Cancelled);
}

TEST_F(FilterApply, DamagedRecordsAreRefusedWithoutChange) {
    struct Case {
        int code;
        int param;
        double value;
    };
    const Case cases[] = {
        {18, 0, ParamNotGiven},                            // sigma never given
        {19, 0, 1e8},                                      // a cell far above 99
        {30, 0, std::numeric_limits<double>::quiet_NaN()}, // radius
        {47, 1, -1e30},                                    // shift
        {53, 1, 3},                                        // opacity above 100 %
        {56, 4, std::numeric_limits<double>::infinity()},  // rotation centre
        {59, 4, std::numeric_limits<double>::quiet_NaN()}, // fill corner
        {60, 2, 7},                                        // fill mode
        {75, 0, 1e300},                                    // star count
    };
    for (const Case& c : cases) {
        base.CopyTo(document.Image());
        document.Image().SaveUndo();
        TFilterManager record = AskedAndStored(c.code);
        record.Params[c.param] = c.value;
        ApplyOperation(record, document);
        EXPECT_TRUE(record.Cancelled) << c.code;
        ExpectSamePixels(document.Image(), base, OperationName(c.code));
    }
    // A code past the table does nothing, and fails nothing.
    TFilterManager unknown;
    unknown.Code = 200;
    base.CopyTo(document.Image());
    ApplyOperation(unknown, document);
    EXPECT_FALSE(unknown.Cancelled);
    ExpectSamePixels(document.Image(), base, "code 200");
}

TEST_F(FilterApply, DarkOptimisationShowsItsCoefficient) {
    std::vector<std::string> status;
    FilterServices().ShowStatusMessage = [&](const std::string& text) { status.push_back(text); };
    base.CopyTo(document.Image());
    TFilterManager record = AskedAndStored(72);
    ApplyOperation(record, document);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].rfind("Optimal coefficient: ", 0), 0u) << status[0];
}

TEST(ApplyTwoImageArithmetic, KindsBeyondNineChangeNothing) {
    TQImage image, other;
    FillTestImage(image, 8, 8, false);
    FillTestImage(other, 8, 8, false, 3);
    TQImage copy;
    image.CopyTo(copy);
    ApplyTwoImageArithmetic(image, other, 10);
    ExpectSamePixels(image, copy, "kind 10");
    ApplyTwoImageArithmetic(image, other, 7);
    EXPECT_EQ(image.Plane1().GetPixel(2, 2), (copy.Plane1().GetPixel(2, 2) + other.Plane1().GetPixel(2, 2)) / 2);
}
