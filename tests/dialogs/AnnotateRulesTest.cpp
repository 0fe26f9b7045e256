/*
 * Checks the arithmetic that turns an annotation's two corners into the figures an editor shows,
 * and back again, without a form. Arrows and rulers become base point, length and angle; a
 * rectangle becomes centre and size. The last test covers the names of the figure kinds and their
 * translation.
 */
#include "dialogs/editmodes/AnnotateRules.h"

#include "views/Annotation.h"

#include <gtest/gtest.h>

TEST(AnnotateRules, LineFiguresShowLengthAndAngleAndComeBackFromThem) {
    // The corners are 5 apart, yet an arrow shows 4 and a ruler 3, so the way back must add the
    // same difference for each kind.
    const struct {
        int kind;
        double length;
    } cases[] = {{akArrow, 4}, {akRuler, 3}};
    for (const auto& c : cases) {
        const TDerivedEdits derived = DeriveEdits(c.kind, {100, 100, 104, 103});
        EXPECT_EQ(derived.CX, 100);
        EXPECT_EQ(derived.CY, 100);
        EXPECT_DOUBLE_EQ(derived.SX, c.length) << c.kind;
        EXPECT_DOUBLE_EQ(derived.SY, 36.9);
        TAnnotRect back{0, 0, 0, 0};
        SetLineFromEdits(back, c.kind, 100, 100, derived.SX, derived.SY);
        EXPECT_EQ(back, (TAnnotRect{100, 100, 104, 103})) << c.kind;
    }
    EXPECT_DOUBLE_EQ(DeriveEdits(akArrow, {10, 10, 0, 10}).SY, 180);
}

// Y runs downwards from 20 to 13: the size is 7 + 1 = 8, and the centre 16.5 is cut to 16. A span
// starts at centre - size/2, so -3 with size 3 gives -4 to -2.
TEST(AnnotateRules, OtherFiguresShowCentreAndSizeAndTakeASpanFromThem) {
    const TDerivedEdits derived = DeriveEdits(akRectangle, {8, 20, 12, 13});
    EXPECT_EQ(derived.CX, 10);
    EXPECT_EQ(derived.CY, 16);
    EXPECT_EQ(derived.SX, 5);
    EXPECT_EQ(derived.SY, 8);
    const struct {
        int centre, size, low, high;
    } spans[] = {{10, 5, 8, 12}, {10, 4, 8, 11}, {0, 1, 0, 0}, {-3, 3, -4, -2}};
    for (const auto& s : spans) {
        int32_t low = 0, high = 0;
        SetSpanFromEdits(low, high, s.centre, s.size);
        EXPECT_EQ(low, s.low) << s.centre << " " << s.size;
        EXPECT_EQ(high, s.high) << s.centre << " " << s.size;
    }
}

TEST(AnnotateRules, CrossEntriesShowTheTranslatedWordAndTheirRest) {
    ASSERT_EQ(FigureNames().size(), 18u);
    EXPECT_EQ(FigureNames()[akCrossV], "Cross - V");
    // The unary plus used below turns this captureless lambda into a plain function pointer.
    auto german = [](std::string_view text) { return text == "Cross" ? std::string("Kreuz") : "[" + std::string(text) + "]"; };
    EXPECT_EQ(FigureCaption("Cross - NE", +german), "Kreuz - NE");
    EXPECT_EQ(FigureCaption("Cross", +german), "Kreuz");
    EXPECT_EQ(FigureCaption("Circle", +german), "[Circle]");
}
