/*
 * Checks the arithmetic behind the histogram window with fixed inputs and hand-worked results:
 * axis steps, bar heights and colours, readouts, track positions, views, button steps and the
 * marker column. No window or document is opened, so a failure here points at a rule and not at
 * the widgets. Readout bins, tracks and the marker all place a value by its distance from the
 * start of the view relative to the view's width, so a change to that mapping shows in several
 * tests at once.
 */
#include "views/FormHistoRules.h"

#include "core/LibBitmap.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(FormHistoRules, AxisStepsAndLabels) {
    // The step is not simply the largest 1, 2 or 5 times a power of ten that fits: 21 gives 10,
    // although 20 is below 21. The fraction of log10 decides, so 0.32 still counts as 1 and 0.63
    // as 2.
    EXPECT_DOUBLE_EQ(NiceAxisStep(42.67), 20); // log10 fraction 0.63
    EXPECT_DOUBLE_EQ(NiceAxisStep(21), 10);    // 0.32
    EXPECT_DOUBLE_EQ(NiceAxisStep(50), 50);    // 0.70
    EXPECT_DOUBLE_EQ(NiceAxisStep(0.15), 0.1);
    EXPECT_DOUBLE_EQ(NiceAxisStep(10923), 10000);
    EXPECT_EQ(FormatAxisLabel(2000), "2");
    EXPECT_EQ(FormatAxisLabel(1500), "1.5");
    EXPECT_EQ(FormatAxisLabel(250), "250");
    EXPECT_EQ(FormatAxisLabel(3e9), "3");
    EXPECT_EQ(FormatAxisLabel(0.5), "0.5");
    EXPECT_EQ(FormatAxisLabel(0), "0");
}

TEST(FormHistoRules, GridStartsAtTheFirstMultipleNotBelowTheView) {
    EXPECT_EQ(AxisGridValues(0, 256), (std::vector<double>{0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240}));
    // The view runs from -32 to 268, so the first multiple of 50 inside it is 0 and the last is
    // 250.
    EXPECT_EQ(AxisGridValues(-32, 300), (std::vector<double>{0, 50, 100, 150, 200, 250}));
    // Far from 0 the lines still start inside the view.
    const std::vector<double> far = AxisGridValues(1e12 + 3, 60);
    ASSERT_FALSE(far.empty());
    // Near 1e12 neighbouring floats are 65536 apart, far more than this view of 60, so the
    // positions have to stay in double.
    EXPECT_GE(far.front(), 1e12 + 3);
    EXPECT_LE(far.back(), 1e12 + 63);
    EXPECT_LE(far.size(), 7u);
    EXPECT_TRUE(AxisGridValues(0, 0).empty());
}

TEST(FormHistoRules, BarsOnALogarithmicScaleSaturate) {
    // A 100-pixel panel: s = 99 / ln 30000.
    EXPECT_EQ(HistogramBarHeight(0, 1000, 100, false), 0);                   // ln 4 - 1.5 < 0
    EXPECT_EQ(HistogramBarHeight(96, 1000, 100, false), 29);                 // (ln 100 - 1.5) s = 29.8
    EXPECT_EQ(HistogramBarHeight(29995, 1000, 100, false), HistogramBarHeight(1 << 30, 1000, 100, false));
    // The bar stops growing at about 30000 counts: (ln 29999 - 1.5) s = 84.6, cut to 84. With the
    // last argument true it gets a third of the height, 28.
    EXPECT_EQ(HistogramBarHeight(29995, 1000, 100, false), 84);
    EXPECT_EQ(HistogramBarHeight(29995, 1000, 100, true), 28);
    // Large images count per million pixels.
    EXPECT_EQ(HistogramBarHeight(396, 4000000, 100, false), 29);
}

TEST(FormHistoRules, BarColoursWeighTheChannels) {
    // A channel's byte is 180 plus 60 times its share of the last argument: 10 of 30 gives 180 +
    // 20 = 200 = 0xC8. A count of -1 gives 140 = 0x8C, a share above 1 stops at 240 = 0xF0, and a
    // maximum of 0 must not lead to a division by zero.
    EXPECT_EQ(HistogramBarColor(10, 10, 10, 30), 0xC8C8C8u);
    EXPECT_EQ(HistogramBarColor(30, -1, -1, 30), 0xF08C8Cu);
    EXPECT_EQ(HistogramBarColor(-1, 0, -1, 0), 0x8CB48Cu);
    EXPECT_EQ(HistogramBarColor(100, 0, 0, 10), 0xF0B4B4u);
    EXPECT_EQ(HistogramColumnBin(0, 402, 400), 0);
    // Plain scaling by 400 / 402 would give bin 397 here, and the last bins would be shifted.
    EXPECT_EQ(HistogramColumnBin(399, 402, 400), 399);
}

TEST(FormHistoRules, ReadoutsFitTheirLabel) {
    // The text gets shorter as the number gets longer: up to 7 characters keep the equals sign, 8
    // lose it, and the 10 of 1234567.25 leave no room for the name.
    EXPECT_EQ(FormatReadout("ADU", 12), "ADU = 12");
    EXPECT_EQ(FormatReadout("ADU", 1234567), "ADU = 1234567");
    EXPECT_EQ(FormatReadout("ADU", 12345678), "ADU 12345678");
    EXPECT_EQ(FormatReadout("ADU", 1234567.25), "1234567.25");
    EXPECT_EQ(FormatReadout("CNT", -0.5), "CNT = -0.5");
    EXPECT_EQ(ReadoutBin(12345678, 0, 2e7, 400), 246);
    EXPECT_EQ(ReadoutBin(-1, 0, 256, 400), -1);
    // The upper edge of the view belongs to the last bin; the plain quotient would be 400, one
    // past the end.
    EXPECT_EQ(ReadoutBin(256, 0, 256, 400), 399);
    EXPECT_EQ(ReadoutValueAt(201, 402, 0, 256), 128);
}

TEST(FormHistoRules, TracksAndLevels) {
    EXPECT_EQ(TrackPosition(128, 0, 256, 20000), 10000);
    EXPECT_EQ(TrackPosition(-5, 0, 256, 20000), 0);
    EXPECT_EQ(TrackPosition(1000, 0, 256, 20000), 20000);
    // The upper track dragged below the lower one takes the lower one with it: low = high.
    TTrackState drag{5000, 2500, true, false, true, false, true, false};
    TTrackLevels levels = ApplyTrackRule(drag, 64, 192, 0, 256, 20000);
    EXPECT_EQ(levels.Lower, 2500);
    EXPECT_EQ(levels.Upper, 2500);
    // Track positions turn back into levels by proportion: 2500 / 20000 * 256 = 32.
    EXPECT_EQ(levels.Low, 32);
    EXPECT_EQ(levels.High, 32);
    // The lower track moved: the high level stays.
    TTrackState lower{7500, 15000, true, true, false, false, false, true};
    levels = ApplyTrackRule(lower, 64, 192, 0, 256, 20000);
    EXPECT_EQ(levels.Low, 96);
    EXPECT_EQ(levels.High, 192);
    TTrackState typed{0, 20000, true, false, false, true, false, false};
    levels = ApplyTrackRule(typed, 64, 192, 0, 256, 20000);
    // Tracks at 0 and 20000 would mean levels 0 and 256, so this proves that the levels passed in
    // are kept.
    EXPECT_EQ(levels.Low, 64);
    EXPECT_EQ(levels.High, 192);
}

TEST(FormHistoRules, ViewsAndTheirWidth) {
    THistoView view = StartingView(100, 4000, false, 65535);
    EXPECT_EQ(view.Width, 8000);
    EXPECT_EQ(view.Start, 0);
    view = StartingView(1000, 100, false, 65535);
    EXPECT_EQ(view.Width, 255);
    // The low level sits one eighth of the width from the left. Twice the high level would be 200,
    // but the width does not go below 255 here.
    EXPECT_DOUBLE_EQ(view.Start, 1000 - 255.0 / 8);
    // An image whose data maximum is 0 or below still gets a usable width.
    EXPECT_EQ(StartingView(0, 0, true, -5).Width, 1);
    // Doubling would give 4e14, so the width stops at 3e14; in the next line halving 1.5 stops at
    // 1.
    EXPECT_EQ(BitStep({0, 2e14}, 0, true).Width, 3e14);
    EXPECT_EQ(BitStep({0, 1.5}, 8, false).Width, 1);
    // The width becomes 512 and the level 8 stays at one eighth of it: 8 - 512 / 8 = -56.
    EXPECT_EQ(BitStep({0, 256}, 8, true).Start, -56);
    const THistoView zoomed = DragZoom({100, 800}, std::log(2.0) / 4);
    EXPECT_DOUBLE_EQ(zoomed.Width, 1600);
    // The value one eighth into the view is the fixed point of the zoom: 100 + 800 / 8 = 200
    // before and after.
    EXPECT_DOUBLE_EQ(zoomed.Start + zoomed.Width / 8, 200);
    EXPECT_EQ(BitLabel(16384), "14 BIT");
    EXPECT_EQ(BitLabel(256), " 8 BIT");
    EXPECT_EQ(BitLabel(1), "  0..1");
}

TEST(FormHistoRules, ButtonSteps) {
    float low = 0, high = 150;
    LuminanceStep(low, high, 200, true);
    // Both levels move by 2, a hundredth of the 200 passed in, so their distance of 150 is kept.
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high, 148);
    low = 100, high = 200;
    ContrastStep(low, high, true);
    EXPECT_FLOAT_EQ(low, 101);
    EXPECT_FLOAT_EQ(high, 199);
    int type = 0, remembered = 0;
    for (int i = 0; i < 30; ++i) ExponentStep(type, remembered, true);
    EXPECT_EQ(type, -20);
    for (int i = 0; i < 50; ++i) ExponentStep(type, remembered, false);
    EXPECT_EQ(type, 20);
    type = 1001;
    remembered = 3;
    ExponentStep(type, remembered, false);
    // Types from 1000 up are not stepped themselves; the step starts from the remembered exponent,
    // here 3 + 1 = 4.
    EXPECT_EQ(type, 4);
    type = 1000;
    remembered = 1002;
    ExponentStep(type, remembered, true);
    EXPECT_EQ(type, -2);
}

TEST(FormHistoRules, RangeArrowsWalkTheBitDepths) {
    // A depth limit moves by two bits: 65536 * 4 - 1 = 262143. A value such as 1000 that is no
    // such limit is just multiplied by 4, and 1e9 stops at 2e9.
    EXPECT_EQ(RangeStep(65535, true), 262143);
    EXPECT_EQ(RangeStep(65535, false), 16383);
    EXPECT_EQ(RangeStep(63, true), 255);
    EXPECT_EQ(RangeStep(255, true), 1023);
    EXPECT_EQ(RangeStep(255, false), 63);
    EXPECT_EQ(RangeStep(256, true), 1023);
    EXPECT_EQ(RangeStep(1000, true), 4000);
    EXPECT_EQ(RangeStep(16777215, true), 67108863);
    EXPECT_EQ(RangeStep(4194304 * 4.0 / 4, true), 16777215);
    EXPECT_EQ(RangeStep(1, false), 1);
    EXPECT_EQ(RangeStep(1e9, true), 2e9);
}

TEST(FormHistoRules, MarkerColumnDrawnTwiceErasesItself) {
    EXPECT_EQ(MarkerColumn(128, 0, 256, 400), 200);
    EXPECT_EQ(MarkerColumn(-1, 0, 256, 400), -1);
    EXPECT_EQ(MarkerColumn(257, 0, 256, 400), -1);
    TBitmap picture(4, 5);
    picture.SetPixel(1, 0, 0x102030);
    XorMarkerColumn(picture, 1);
    EXPECT_EQ(picture.GetPixel(1, 0), 0x102030u ^ 0x7F7F7Fu);
    EXPECT_EQ(picture.GetPixel(1, 1), 0u);
    EXPECT_EQ(picture.GetPixel(1, 2), 0x7F7F7Fu);
    EXPECT_EQ(picture.GetPixel(1, 4), 0u); // height div 2 pixels: rows 0 and 2
    XorMarkerColumn(picture, 1);
    EXPECT_EQ(picture.GetPixel(1, 0), 0x102030u);
    // Column 9 is outside the 4 pixel wide bitmap; the line checks just that the call returns.
    XorMarkerColumn(picture, 9);
}
