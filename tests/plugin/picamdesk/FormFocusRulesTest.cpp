// The focus window's rules: the best position of a run's log, the run's moves and texts, the
// exposure steps and the frame's place on the chip.
#include "plugin/picamdesk/focus/uFormFocusRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> LogOf(int first, int step, const std::vector<int>& values) {
    std::vector<std::string> log;
    for (size_t i = 0; i < values.size(); ++i) log.push_back(AutofocusLogLine(first + step * static_cast<int>(i), values[i]));
    return log;
}

TEST(FormFocusRules, BestPositionTable) {
    struct {
        const char* what;
        std::vector<int> values;
        int best;
    } cases[] = {
        {"the top lies towards the higher neighbour above", {10, 20, 40, 30, 10}, 5026},
        {"and below", {10, 30, 40, 20, 10}, 4974},
        {"equal neighbours", {10, 20, 40, 20, 10}, 5001},
        {"maximum first", {90, 20, 40, 30, 10}, 4800},
        {"maximum last", {10, 20, 40, 30, 90}, 5200},
        {"the first of equal maxima", {10, 40, 40, 30, 10}, 4950},
        {"a zero value", {10, 20, 40, 0, 10}, 0},
        {"four lines only", {10, 20, 40, 30}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(BestPosition(LogOf(4800, 100, c.values), 100), c.best) << c.what;
}

TEST(FormFocusRules, BestPositionRefusesUnreadableLines) {
    std::vector<std::string> log = LogOf(4800, 100, {10, 20, 40, 30, 10});
    EXPECT_EQ(log[0], "P04800 -> 10");
    log[3] = "P05100 -> x";
    EXPECT_EQ(BestPosition(log, 100), 0);
    log[3] = "short";
    EXPECT_EQ(BestPosition(log, 100), 0);
}

// Answers each step like a focuser whose value peaks at 10000.
struct TRunDriver {
    TAutofocusRun run;
    int position = 10000;
    std::vector<int> visited;

    static int Focus(int p) { return 1000 - (p - 10000) * (p - 10000) / 1000; }
    TAutofocusAction Step() {
        const TAutofocusAction a = run.Step(position, Focus(position));
        if (a.move) {
            position = a.target;
            visited.push_back(position);
        }
        return a;
    }
};

TEST(FormFocusRules, RunVisitsEachPositionThenGoesToTheBest) {
    TRunDriver d;
    d.run.Start();
    d.Step();
    EXPECT_EQ(d.run.Status(), "Starting autofocus ...");
    int steps = 0;
    while (d.run.Running() && ++steps < 100) d.Step();
    EXPECT_EQ(d.visited, (std::vector<int>{9100, 9400, 9700, 10000, 10300, 10600, 10900, 10001}));
    ASSERT_EQ(d.run.Log().size(), 8u);
    EXPECT_EQ(d.run.Log()[0], "P09100 -> 190");
    EXPECT_EQ(d.run.Log()[7], "P10001 <- Best(V)");
    EXPECT_EQ(d.run.Status(), "Autofocus complete.");
    // Start, 7 positions of 2 exposures, the move to the best and the frame there.
    EXPECT_EQ(steps, 7 * 2 + 1);
}

TEST(FormFocusRules, RunCountsExposuresInItsStatus) {
    TRunDriver d;
    d.run.settings.exposures = 3;
    d.run.Start();
    d.Step();
    d.Step();
    EXPECT_EQ(d.run.Status(), "Position 1/7, Exposure 1/3, Focus = 190");
    EXPECT_TRUE(d.visited.size() == 1);
}

TEST(FormFocusRules, BacklashCompensationComesFromBelowFirst) {
    TRunDriver d;
    d.run.settings.backlash = true;
    d.run.Start();
    while (d.run.Running()) {
        const TAutofocusAction a = d.Step();
        if (a.target == 9851) {
            EXPECT_EQ(d.run.Status(), "Goto backlash position ...");
        }
    }
    EXPECT_EQ(std::vector<int>(d.visited.end() - 2, d.visited.end()), (std::vector<int>{9851, 10001}));
    EXPECT_EQ(d.run.Status(), "Autofocus complete.");
}

TEST(FormFocusRules, RunWithAZeroValueFails) {
    TAutofocusRun run;
    run.settings.exposures = 1;
    run.settings.positions = 5;
    run.Start();
    int p = 1000;
    TAutofocusAction a = run.Step(p, 0);
    while (run.Running()) {
        if (a.move) p = a.target;
        a = run.Step(p, p == 1000 ? 0 : 10);
    }
    EXPECT_TRUE(a.finished);
    EXPECT_EQ(run.Status(), "Failed");
    EXPECT_EQ(run.Log().back(), "Failed");
}

TEST(FormFocusRules, ExposureStepsAreCapped) {
    EXPECT_DOUBLE_EQ(StepFocusExposure(2, true), 3);
    EXPECT_DOUBLE_EQ(StepFocusExposure(1, true), 1.75);
    EXPECT_DOUBLE_EQ(StepFocusExposure(0.0003, false), 0.0002);
    EXPECT_EQ(FocusExposureCaption(3), "Exposure = 3.000");
    EXPECT_EQ(FocusExposureCaption(0.0002), "Exposure = 0.000");
}

TEST(FormFocusRules, ZoomAndFrameOrigin) {
    EXPECT_EQ(FocusZoom(250, 200, 22, 22), 9);
    EXPECT_EQ(FocusZoom(10, 10, 22, 22), 1);
    int x = 0, y = 0;
    FocusFrameOrigin(50000, 25000, 10000, 448, 320, x, y);
    EXPECT_EQ(x, 224);
    EXPECT_EQ(y, 320 - 80 - 32);
    EXPECT_EQ(FocusAverageText(25, 31, 1234.4, 10.25, 3), " Average = 2.5 / 3.1 / 1234       X,Y = 10.2  3.0");
}

} // namespace
