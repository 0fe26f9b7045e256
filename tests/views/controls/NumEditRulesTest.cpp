/*
 * Checks the rules of a number field as plain functions and those of its spin button as a small
 * state machine, without a widget or an event loop. Most rules are tables of input and expected
 * result, so a new case is usually one more row. Parsing and formatting are tested apart and then
 * against each other, as formatted text must read back to the same number. For the button,
 * StepTimes plays the timer on a counted clock, so holding it for 1200 ms takes no real time.
 */
#include "views/controls/NumEditRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TParseCase {
    const char* text;
    bool ok;
    double value;
};

TEST(NumEditRules, ParsesTolerantTextAndRefusesNonFinite) {
    // Comma and point both serve as the decimal sign, and blanks around the number are allowed.
    // 1e400 is too large for a double and is refused like "inf". The 0 in refused rows is not
    // compared.
    const TParseCase cases[] = {
        {"1,5", true, 1.5},   {",5", true, 0.5},     {".5", true, 0.5},     {"  -2.25 ", true, -2.25},
        {"+3", true, 3},      {"-,5", true, -0.5},    {"1e3", true, 1000},   {"1,5e-2", true, 0.015},
        {"abc", false, 0},    {"", false, 0},        {"1.2.3", false, 0},   {"nan", false, 0},
        {"inf", false, 0},    {"-inf", false, 0},    {"1e400", false, 0},   {"-1e400", false, 0},
        {"12abc", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects -7, so a parse that reports success without storing a value fails.
        double v = -7;
        EXPECT_EQ(ParseNumEditText(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(NumEditRules, LimitsToRangeUnlessEndsEqual) {
    // The flag tells whether the value given was within the range, not whether the result is: 12
    // against 0..10 returns 10 and false.
    bool in = true;
    EXPECT_EQ(LimitNumEditValue(12, {0, 10}, in), 10);
    EXPECT_FALSE(in);
    EXPECT_EQ(LimitNumEditValue(-1, {0, 10}, in), 0);
    EXPECT_FALSE(in);
    EXPECT_EQ(LimitNumEditValue(5, {0, 10}, in), 5);
    EXPECT_TRUE(in);
    EXPECT_EQ(LimitNumEditValue(12, {0, 0}, in), 12);
    EXPECT_FALSE(in); // unlimited, but still outside 0..0
    EXPECT_EQ(LimitNumEditValue(3, {3, 3}, in), 3);
    EXPECT_TRUE(in);
}

struct TFormatCase {
    double value;
    // In braces: significant digits, least number of decimals, and whether a plus sign is written.
    TNumEditFormat format;
    const char* text;
};

TEST(NumEditRules, FormatsPrecisionDecimalsAndSign) {
    // When the whole part needs more digits than the precision allows, the text turns to an
    // exponent: 12345 at 3 digits becomes 1.23E4.
    const TFormatCase cases[] = {
        {3.14159, {3, 2, false}, "3.14"},
        {2, {3, 2, false}, "2.00"},
        {0, {15, 0, true}, "+0"},
        {-1.5, {15, 0, true}, "-1.5"},
        {1.5, {15, 0, true}, "+1.5"},
        {0.1, {15, 0, false}, "0.1"},
        {1.0 / 3, {15, 0, false}, "0.333333333333333"},
        {1.23456, {15, 3, false}, "1.23456"}, // longer fractions are not cut
        {1.5, {15, 3, false}, "1.500"},
        {12345, {3, 0, false}, "1.23E4"},
        {12345, {3, 2, false}, "1.23E4"}, // no decimals after an exponent
        {0.00001, {15, 0, false}, "1E-5"},
        {7, {15, 1, true}, "+7.0"},
        {1e20, {15, 2, false}, "1E20"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNumEditValue(c.value, c.format), c.text) << c.value;
}

TEST(NumEditRules, FormattedTextReadsBack) {
    // These values have at most 15 significant digits, which is the precision used, so nothing is
    // lost; 1.0 / 3 would not come back equal.
    for (double v : {0.0, -3.5, 1e-7, 123456789012345.0, 1e20, 2.5})
        for (int decimals : {0, 2}) {
            double back = 0;
            ASSERT_TRUE(ParseNumEditText(FormatNumEditValue(v, {15, decimals, true}), back)) << v;
            EXPECT_DOUBLE_EQ(back, v);
        }
}

TEST(NumEditRules, AsIntegerRoundsHalfToEvenWithinInt32) {
    // Ties go to the even neighbour, 2.5 to 2 and 3.5 to 4. Values out of range stop at the same
    // size on both sides, so the lowest result is -2147483647 and not the smallest int32_t.
    const std::pair<double, int32_t> cases[] = {{2.5, 2},        {3.5, 4},           {-2.5, -2},
                                                {0.49, 0},       {1e12, 2147483647}, {-1e12, -2147483647},
                                                {-0.5, 0},       {7.0, 7}};
    for (auto [v, n] : cases) EXPECT_EQ(NumEditAsInteger(v), n) << v;
}

TEST(NumEditRules, ClassifiesTypedCharacters) {
    using C = TNumEditCharClass;
    // With the second argument true a further comma or point is refused, but a minus is still
    // taken. With the third false, digits and backspace are refused.
    EXPECT_EQ(ClassifyNumEditChar('5', false, true), C::Accept);
    EXPECT_EQ(ClassifyNumEditChar('-', true, true), C::Accept);
    EXPECT_EQ(ClassifyNumEditChar(',', false, true), C::Accept);
    EXPECT_EQ(ClassifyNumEditChar(',', true, true), C::Refuse);
    EXPECT_EQ(ClassifyNumEditChar('.', true, true), C::Refuse);
    EXPECT_EQ(ClassifyNumEditChar('a', false, true), C::Refuse);
    EXPECT_EQ(ClassifyNumEditChar(U'é', false, true), C::Refuse);
    EXPECT_EQ(ClassifyNumEditChar('\b', false, true), C::Accept);
    EXPECT_EQ(ClassifyNumEditChar('\r', false, true), C::Confirm);
    EXPECT_EQ(ClassifyNumEditChar('\b', false, false), C::Refuse);
    EXPECT_EQ(ClassifyNumEditChar('7', false, false), C::Refuse);
    EXPECT_EQ(ClassifyNumEditChar(1, false, false), C::Accept); // select-all and friends still work
}

TEST(NumEditRules, MinimumHeightAndButtonPlace) {
    EXPECT_EQ(NumEditMinHeight(1, 16, 14), 4 + 16 + 3 + 2);
    EXPECT_EQ(NumEditMinHeight(1, 12, 14), 4 + 12 + 3 + 2);
    // Width 100 less the button's 24 and the inset 2 gives x = 74; height 24 less the inset above
    // and below gives 20.
    const TSpinRect r = NumEditSpinRect(100, 24, 24, 2);
    EXPECT_EQ(r.x, 74);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.width, 24);
    EXPECT_EQ(r.height, 20);
}

// Runs the timer of a held button on a virtual clock and returns the times of the steps.
std::vector<int> StepTimes(TSpinButtonLogic& logic, int holdMs) {
    std::vector<int> times{0}; // the press itself
    int now = 0;
    // The interval is read anew for each step because it drops from 500 to 100 after the first. A
    // step due exactly at the end of the hold still counts, hence 1200 in the expected times.
    while (logic.TimerRunning() && now + logic.TimerInterval() <= holdMs) {
        now += logic.TimerInterval();
        if (logic.Tick(true)) times.push_back(now);
    }
    return times;
}

TEST(SpinButtonLogic, HoldRepeatsAfter500ThenEvery100) {
    TSpinButtonLogic logic;
    // 20 lies in the right half of a button 24 wide and means up; 3 lies in the left half and
    // means down.
    logic.Press(20, 24, true);
    EXPECT_TRUE(logic.UpPressed());
    EXPECT_FALSE(logic.DownPressed());
    const std::vector<int> expected{0, 500, 600, 700, 800, 900, 1000, 1100, 1200};
    EXPECT_EQ(StepTimes(logic, 1200), expected);
    logic.Release();
    // The timer is checked after one more tick, which must give no step once the button is
    // released.
    EXPECT_FALSE(logic.Tick(true));
    EXPECT_FALSE(logic.TimerRunning());
}

TEST(SpinButtonLogic, TimerStopsWhenMouseLostOrNoHalfPressed) {
    TSpinButtonLogic logic;
    logic.Press(3, 24, true);
    EXPECT_TRUE(logic.DownPressed());
    EXPECT_FALSE(logic.Tick(false));
    EXPECT_FALSE(logic.TimerRunning());
    logic.Release();
    logic.Press(3, 24, false); // right mouse button: no half, the first tick stops
    EXPECT_FALSE(logic.DownPressed());
    EXPECT_FALSE(logic.Tick(true));
    EXPECT_FALSE(logic.TimerRunning());
}

TEST(SpinButtonLogic, DragSetsMultiplier) {
    TSpinButtonLogic logic;
    logic.Press(20, 24, true);
    // The factor starts at 1 and changes by one for each full 18 pixels from the press at 20: 37
    // is 17 away and stays at 1, 38 reaches 2, and 60 is 40 away and gives 3. Dragging back lowers
    // it, through 0 at 2 to -1 at -20.
    const std::pair<int, int> upDrags[] = {{20, 1}, {37, 1}, {38, 2}, {60, 3}, {2, 0}, {-20, -1}};
    for (auto [x, m] : upDrags) {
        logic.Move(x);
        EXPECT_EQ(logic.Multiplier(), m) << x;
    }
    // A new press starts again from 1, even without a release between. From 5 to -31 is 36 pixels,
    // two full steps, so 3.
    logic.Press(5, 24, true); // left half speeds up to the left
    EXPECT_EQ(logic.Multiplier(), 1);
    logic.Move(-31);
    EXPECT_EQ(logic.Multiplier(), 3);
}

} // namespace
