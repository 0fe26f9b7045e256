/*
 * Checks the arithmetic behind an image window by calling free functions with plain numbers,
 * without opening a window. The tests share no state, so they can run in any order. Zooms appear
 * in two forms: as a level, where 0 is one to one, and in 48ths, where 48 is one to one. Most
 * expected values sit on a limit or a rounding edge, so a small change in a formula shows up here
 * first.
 */
#include "views/MainChildRules.h"

#include "views/DocumentViews.h"

#include <gtest/gtest.h>

TEST(MainChildRules, FitsTheZoomToTheWindow) {
    EXPECT_EQ(FitToWindowLevel(408, 264, 16, 100, 80), 2); // min(192, 144): 144 is level 2
    // The raw quotients are about 0 here and in the thousands in the next case, so these two pin
    // the ends of the level range, -7 and 7.
    EXPECT_EQ(FitToWindowLevel(166, 124, 16, 20000, 20000), -7);
    EXPECT_EQ(FitToWindowLevel(1000, 1000, 16, 10, 10), 7);
    // At one to one the image needs 100 + 8 = 108 pixels across, and the client must be strictly
    // wider: 109 passes and 108 fails.
    EXPECT_TRUE(ImageSmallerThanClient(100, 80, 48, 16, 109, 105));
    EXPECT_FALSE(ImageSmallerThanClient(100, 80, 48, 16, 108, 105));
    EXPECT_EQ(FittedClientSize(300, 200, 48, 16, 400, 300, 50, 20), (TClientSize{308, 224}));
    // Only the room arguments differ from the case above, so a cramped window wins over the size
    // of the image.
    EXPECT_EQ(FittedClientSize(300, 200, 48, 16, 300, 100, 290, 90), (TClientSize{50, 70}));
}

TEST(MainChildRules, StatusTextWidthIsAMultipleOfFourUpTo500) {
    EXPECT_EQ(StatusLabelWidth(3), 0);
    // Rounding 230 down to a multiple of four would give 228, so the expected 224 means that some
    // pixels come off first. A width of 3 then ends at 0 and not below it.
    EXPECT_EQ(StatusLabelWidth(230), 224);
    EXPECT_EQ(StatusLabelWidth(900), 500);
}

TEST(MainChildRules, MapsQtKeysToTheWindowsKeyCodes) {
    struct Case {
        int QtKey;
        bool Keypad;
        int Code;
    };
    // The keypad flag decides for digits and operators: 2 is 98 on the keypad and 0, no code,
    // elsewhere. Clear shares 101 with keypad 5 because that key can arrive as Clear when Num Lock
    // is off.
    const Case cases[] = {
        {Qt::Key_Left, false, 37}, {Qt::Key_Down, true, 40},      {Qt::Key_PageUp, false, 33},
        {Qt::Key_Enter, true, 13}, {Qt::Key_2, true, 98},         {Qt::Key_2, false, 0},
        {Qt::Key_5, true, 101},    {Qt::Key_Clear, true, 101},    {Qt::Key_Plus, true, 107},
        {Qt::Key_Plus, false, 0},  {Qt::Key_Minus, true, 109},    {Qt::Key_Asterisk, true, 106},
        {Qt::Key_Comma, true, 110}, {Qt::Key_Menu, false, 93},    {Qt::Key_F9, false, 120},
        {Qt::Key_A, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyCodeOf(c.QtKey, c.Keypad), c.Code) << c.QtKey;
    EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier, Qt::MiddleButton), ssShift | ssCtrl | ssMiddle);
    EXPECT_EQ(ShiftedBarStep(600, false), 124);
    EXPECT_EQ(ShiftedBarStep(600, true), 24);
}

TEST(MainChildRules, GridLinesLeaveAGapAtTheCentre) {
    const std::vector<TGridLine> lines = GridLines(100, 80, 4, 2);
    // The centre is (50, 40) and its lines stop 4 pixels short on either side, as in 36 and 44.
    // Columns lie 100 / 4 = 25 apart, giving 75 and 25; rows lie 40 apart, so the next ones would
    // fall on the border and are left out. The order counts, since whole vectors are compared.
    const std::vector<TGridLine> expected = {
        {50, 0, 50, 36, true}, {50, 44, 50, 80, true}, {75, 0, 75, 80, false}, {25, 0, 25, 80, false},
        {0, 40, 46, 40, true}, {54, 40, 100, 40, true},
    };
    EXPECT_EQ(lines, expected);
    // No cells: the centre lines only, never an endless loop.
    EXPECT_EQ(GridLines(100, 80, 0, -1).size(), 4u);
}

TEST(MainChildRules, StarColoursFollowTheStarsClasses) {
    TStarItem star;
    EXPECT_EQ(StarMarkColors(star, false), (TStarColors{0x0090EF, 0x0060BF}));
    // Flags are added and never taken back, so each step proves a priority: the newly set class
    // must win over those already set, and the last argument wins over them all.
    star.Reference = true;
    EXPECT_EQ(StarMarkColors(star, false), (TStarColors{0xB080B0, 0x907090}));
    star.FlagA = star.HasCoords = true;
    EXPECT_EQ(StarMarkColors(star, false), (TStarColors{0xA0B0A0, 0x607060}));
    star.FlagP = star.HasMag = true;
    EXPECT_EQ(StarMarkColors(star, false), (TStarColors{0xFFB800, 0xC47800}));
    EXPECT_EQ(StarMarkColors(star, true), (TStarColors{0xFF0000, 0xC40000}));
}

TEST(MainChildRules, StarRingsGrowWithTheZoom) {
    TStarItem star;
    star.R1 = 7;
    star.R2 = 1;
    star.R3 = 10;
    const TStarMark off = StarMarkGeometry(star, -51, 10, 200, 200, 0, false, true, true);
    EXPECT_FALSE(off.Visible);
    const TStarMark strokes = StarMarkGeometry(star, 10, 10, 200, 200, -1, true, true, true);
    EXPECT_TRUE(strokes.Strokes);
    const TStarMark rings = StarMarkGeometry(star, 10, 10, 200, 200, 1, true, true, true);
    EXPECT_FALSE(rings.Strokes);
    EXPECT_EQ(rings.CentreX, 9);
    EXPECT_EQ(rings.Extra, 2);
    EXPECT_EQ(rings.InnerRadius, 7);
    EXPECT_EQ(rings.OuterRadii, (std::vector<int>{9, 19}));
    EXPECT_EQ(MarkArmLength(0), 5);
    EXPECT_EQ(MarkArmLength(7), 20);
}

TEST(MainChildRules, SelectionKeysKeepTheSelectionInsideTheImage) {
    const TRectEx centre = CentreSelection(40, 40);
    // The selection reaches 24 pixels from the centre, 20 - 24 = -4 and 20 + 24 = 44, and is not
    // cut to a 40 pixel image at this stage.
    EXPECT_EQ(centre.Left, -4);
    EXPECT_EQ(centre.Top, 44);
    TRectEx r = RectExInit(0, 20, 0, 20);
    EXPECT_TRUE(GrowSelection(r, 100, 100));
    // Each side moves out by 5, but the left one already stands at 0 and stays there.
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 25);
    TRectEx all = RectExInit(0, 99, 0, 99);
    EXPECT_FALSE(GrowSelection(all, 100, 100));
    // Ten rows cannot lose 5 at both ends, as 0..9 would become 5..4. Eleven can: 10..20 becomes
    // the single pixel 15.
    TRectEx thin = RectExInit(0, 50, 0, 9);
    EXPECT_FALSE(ShrinkSelection(thin, 100, 100));
    TRectEx eleven = RectExInit(10, 20, 10, 20);
    EXPECT_TRUE(ShrinkSelection(eleven, 100, 100));
    EXPECT_EQ(eleven.Left, 15);
    EXPECT_EQ(eleven.Right, 15);
}

TEST(CascadePlaceTest, StepsStayInsideTheArea) {
    // A step moves the window 30 pixels from a start at 10, so step 6 gives 190. The place is then
    // limited to area minus window, 800 - 700 = 100, and never goes below 0.
    const struct {
        int step, width, height;
        TWindowPlace place;
    } cases[] = {
        {0, 400, 300, {10, 10}},  {3, 400, 300, {100, 100}}, // room enough
        {6, 400, 700, {190, 100}},                            // the bottom of an 800-high area
        {6, 1000, 800, {0, 0}},                               // as large as the area
        {2, 1200, 900, {0, 0}},                               // larger: the top left corner
    };
    for (const auto& c : cases)
        EXPECT_EQ(CascadePlace(c.step, c.width, c.height, 1000, 800), c.place) << c.step << " " << c.width << "x" << c.height;
}
