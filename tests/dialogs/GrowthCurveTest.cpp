/*
 * Checks the growth curve of star photometry at two levels: the rules that turn a measurement
 * table into text lines, chart points and axis ticks, and the window that displays them. The tests
 * build synthetic tables whose numbers follow from star and aperture, so expected values can be
 * worked out by hand. The window tests put a recorder in place of the clipboard handler and read
 * the charts back through Qt.
 */
#include "dialogs/measure/GrowthCurveRules.h"
#include "dialogs/measure/fGCurve.h"

#include "core/ImaBW.h"
#include "core/LibUiHooks.h"
#include "tests/views/controls/TestApplication.h"

#include <QChart>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Star s (from 0), aperture e: flux 1000 (s + 1) (e + 1) + 0.5, magnitude 9 + s / 10 - e / 100, S/N 10 s + e.
std::unique_ptr<TBWImage> Table(int stars, int apertures) {
    auto table = std::make_unique<TBWImage>();
    // Each aperture takes three columns: flux, magnitude and S/N. There is one row more than there
    // are stars; with a single star the text ignores it, with twelve the text ends in an Average
    // block.
    table->SetSize(3 * apertures, stars + 1);
    for (int s = 0; s <= stars; ++s) {
        for (int e = 0; e < apertures; ++e) {
            // The half shows how flux is printed: 1000.5 has to appear as 1000 in the ADU column.
            table->SetPixel(3 * e, s, 1000.0f * (s + 1) * (e + 1) + 0.5f);
            table->SetPixel(3 * e + 1, s, 9.0f + s / 10.0f - e / 100.0f);
            table->SetPixel(3 * e + 2, s, 10.0f * s + e);
        }
    }
    return table;
}

TEST(GrowthCurveRules, OneStarHasNoAverageBlock) {
    const auto table = Table(1, 2);
    EXPECT_EQ(GrowthCurveLines(*table), (std::vector<std::string>{
                                            "Star 1",
                                            "Radius     ADU       MAG     S/N",
                                            " 1 (0.5)   1000      9.000   0.00  ",
                                            " 2 (1.5)   2000      8.990   1.00  ",
                                        }));
}

TEST(GrowthCurveRules, TwelveStarsFillTwelveBlocksAndTenCurves) {
    const auto table = Table(12, 3);
    const std::vector<std::string> lines = GrowthCurveLines(*table);
    // Thirteen blocks, twelve stars and the average, of five lines each (title, heading, three
    // apertures), plus twelve blank lines between them: 77 in all. A block therefore starts every
    // six lines, which puts "Average" at index 72.
    ASSERT_EQ(lines.size(), 13u * 5 + 12);
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Star 2");
    EXPECT_EQ(lines[12 * 6], "Average");
    EXPECT_EQ(lines[12 * 6 + 2].substr(0, 10), " 1 (0.5)  ");
    // Searching backwards from position 0 matches only at the start of a line, so this counts the
    // titles of star blocks.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Star ", 0) == 0; }), 12);

    const TGrowthCurveCharts charts = GrowthCurvePoints(*table);
    for (int i = 0; i < kGrowthCurveSeries; ++i) {
        ASSERT_EQ(charts.Magnitude[i].size(), 3u);
        // X is the aperture number counted from 1, so the third point lies at 3.
        EXPECT_DOUBLE_EQ(charts.Magnitude[i][2].X, 3);
        // Curve i belongs to star i, whose S/N at aperture index 2 is 10 i + 2; curve 4, for
        // instance, ends at 42.
        EXPECT_FLOAT_EQ(static_cast<float>(charts.SignalToNoise[i][2].Y), 10.0f * i + 2);
    }
    EXPECT_EQ(GrowthCurveColour(11), GrowthCurveColour(1));
}

TEST(GrowthCurveWindow, ShowsTheTableAndCopiesAllOfTheDataPage) {
    EnsureTestApplication();
    std::string copied;
    TClipboardHandler recorder;
    // The recorder writes into a local variable, so the previous handler must be back in place
    // before this test returns.
    recorder.setText = [&copied](const std::string& text) {
        copied = text;
        return true;
    };
    const TClipboardHandler previous = SetClipboardHandler(recorder);
    TFormGrowCurve window;
    // The window lives on the stack; with delete on close Qt would also try to free it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.ShowCurve(*Table(12, 3));
    for (int chart = 0; chart < 2; ++chart) {
        const QList<QAbstractSeries*> series = window.Chart(chart)->series();
        // Twelve stars still give only the fixed number of curves. The assertion also guards the
        // access to series[9] below.
        ASSERT_EQ(series.size(), kGrowthCurveSeries);
        EXPECT_EQ(static_cast<QLineSeries*>(series[9])->count(), 3);
    }
    window.PG1()->setCurrentIndex(2);
    window.ButCopyClick();
    EXPECT_EQ(copied, window.Memo1()->toPlainText().toStdString());
    EXPECT_NE(copied.find("Average"), std::string::npos);
    // Copying the whole page must not leave the text selected for the user.
    EXPECT_FALSE(window.Memo1()->textCursor().hasSelection());

    QTextCursor selection(window.Memo1()->document());
    // A new cursor stands at the start of the document, so this selects just the first line, and
    // the copy then takes the selection instead of the whole page.
    selection.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    window.Memo1()->setTextCursor(selection);
    window.ButCopyClick();
    EXPECT_EQ(copied, "Star 1");
    SetClipboardHandler(previous);
}

// One star whose magnitude runs over range magnitudes from 10 through the apertures.
std::unique_ptr<TBWImage> MagnitudeRange(double range) {
    auto table = std::make_unique<TBWImage>();
    table->SetSize(3 * 5, 2);
    // Both rows get the same values, so the extra row cannot widen the magnitude range.
    for (int s = 0; s < 2; ++s)
        for (int e = 0; e < 5; ++e) {
            table->SetPixel(3 * e, s, 1000.0f);
            // Dividing by 4 makes the fifth aperture reach the full range: for 0.5 the magnitudes
            // run 10, 10.125, 10.25, 10.375, 10.5.
            table->SetPixel(3 * e + 1, s, static_cast<float>(10 + range * e / 4));
            table->SetPixel(3 * e + 2, s, 5.0f);
        }
    return table;
}

TEST(GrowthCurveWindow, TheMagnitudeTicksFollowTheRangeInOneTwoFiveSteps) {
    EnsureTestApplication();
    // Expected steps are 1, 2 or 5 times a power of ten, and the label format shows just the
    // decimals the step needs: one for 0.1 and 0.5, none for 2.
    const struct {
        double range, step;
        const char* format;
    } cases[] = {{0.5, 0.1, "%.1f"}, {3.5, 0.5, "%.1f"}, {12, 2, "%.0f"}};
    for (const auto& c : cases) {
        TFormGrowCurve window;
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.ShowCurve(*MagnitudeRange(c.range));
        const auto* axis = static_cast<QValueAxis*>(window.Chart(0)->axes(Qt::Vertical).front());
        EXPECT_DOUBLE_EQ(axis->tickInterval(), c.step) << c.range;
        EXPECT_EQ(axis->labelFormat().toStdString(), c.format) << c.range;
        const int ticks = GrowthCurveTickCount(axis->min(), axis->max(), axis->tickInterval());
        EXPECT_GE(ticks, 4) << c.range;
        EXPECT_LE(ticks, kGrowthCurveMostTicks) << c.range;
    }
    // Without a range the step stays a tenth; a tick on an end counts.
    EXPECT_DOUBLE_EQ(GrowthCurveTickStep(9, 9), 0.1);
    // From 9.0 to 10.0 there are ten intervals of 0.1 and so eleven ticks, which holds only if
    // binary rounding does not lose the one at the end.
    EXPECT_EQ(GrowthCurveTickCount(9.0, 10.0, 0.1), 11);
    EXPECT_DOUBLE_EQ(GrowthCurveTickStep(9.95, 10.55), 0.1);
    EXPECT_EQ(GrowthCurveTickDecimals(0.05), 2);
}
} // namespace
