#include "views/controls/FastBarRules.h"
#include "views/controls/TrackRules.h"

#include <gtest/gtest.h>

namespace {

TEST(TrackRules, ValuePixelMappingOn160Pixels) {
    EXPECT_EQ(TrackValueToPixel(160, 0, 10, 0), 4);
    EXPECT_EQ(TrackValueToPixel(160, 0, 10, 10), 155);
    EXPECT_EQ(TrackValueToPixel(160, 0, 10, 5), 80); // 75.5 rounds to the even 76
    EXPECT_EQ(TrackValueToPixel(160, 0, 10, -3), 4);
    EXPECT_EQ(TrackValueToPixel(160, 0, 10, 20), 155);
    EXPECT_EQ(TrackValueToPixel(5, 0, 0, 0), 0); // degenerate sizes stay defined
    for (int v = 0; v <= 10; ++v) EXPECT_EQ(TrackPixelToValue(160, 0, 10, TrackValueToPixel(160, 0, 10, v)), v);
    EXPECT_EQ(TrackPixelToValue(160, 0, 10, -50), 0);
    EXPECT_EQ(TrackPixelToValue(160, 0, 10, 500), 10);
    EXPECT_EQ(TrackGrooveOffset(20), 5);
    EXPECT_EQ(TrackGrooveOffset(4), 0);
}

TEST(TrackRules, MarksAreSpacedByTheirInterval) {
    const std::vector<int> marks = TrackMarkPositions(160, 0, 10, 10);
    const std::vector<int> expected{4, 19, 34, 49, 64, 80, 95, 110, 125, 140, 155}; // 15.2 apart
    EXPECT_EQ(marks, expected);
    EXPECT_TRUE(TrackMarkPositions(160, 0, 10, 1).empty());
    EXPECT_TRUE(TrackMarkPositions(30, 0, 10, 20).empty()); // closer than 2 pixels
}

TEST(TrackRules, RangeSettersKeepOrder) {
    TTrackLogic t;
    t.SetMinValue(20);
    EXPECT_EQ(t.MinValue(), 20);
    EXPECT_EQ(t.MaxValue(), 20);
    EXPECT_EQ(t.Value(), 20);
    t.SetMaxValue(5);
    EXPECT_EQ(t.MinValue(), 5);
    EXPECT_EQ(t.Value(), 5);
}

TEST(TrackRules, KeysStepAndStopAtLimits) {
    TTrackLogic t; // 0..10, value 5, increment 2
    const std::pair<TTrackKey, int> steps[] = {{TTrackKey::Left, 3},  {TTrackKey::Right, 5}, {TTrackKey::Down, 9},
                                               {TTrackKey::PageDown, 10}, {TTrackKey::Up, 6}, {TTrackKey::PageUp, 2},
                                               {TTrackKey::PageUp, 0}};
    for (auto [key, value] : steps) {
        t.Key(key);
        EXPECT_EQ(t.Value(), value);
    }
}

TEST(TrackRules, MouseStepsOrGrabsTheThumb) {
    TTrackLogic t; // value 5 at pixel 80
    EXPECT_TRUE(t.MouseDown(150, 160));
    EXPECT_EQ(t.Value(), 7);
    EXPECT_FALSE(t.Grabbed());
    EXPECT_TRUE(t.MouseDown(10, 160));
    EXPECT_EQ(t.Value(), 5);
    EXPECT_FALSE(t.MouseDown(83, 160)); // within 4 pixels: grab, no change
    EXPECT_TRUE(t.Grabbed());
    EXPECT_TRUE(t.MouseMove(83 + 30, 160)); // offset kept: thumb at 110 is value 7
    EXPECT_EQ(t.Value(), 7);
    EXPECT_FALSE(t.MouseMove(83 + 31, 160));
    t.MouseUp();
    EXPECT_FALSE(t.MouseMove(0, 160));
}

TEST(FastBarRules, ThumbGeometry) {
    TFastBarLogic b; // position 100 of 400, page fraction 0.25
    EXPECT_EQ(b.ThumbLength(200), 42);
    EXPECT_EQ(b.ThumbStart(200), (200 - 42 - 32) * 100 / 400 + 16);
    EXPECT_EQ(b.ThumbLength(60), 16);
    b.SetPosition(400);
    EXPECT_EQ(b.ThumbStart(200) + b.ThumbLength(200), 200 - 16);
    b.SetMax(0);
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.ThumbStart(200), 16);
}

TEST(FastBarRules, PressesStepButtonsAndPages) {
    TFastBarLogic b;
    EXPECT_EQ(b.PressAt(3, 200), TFastBarPart::BackButton);
    EXPECT_EQ(b.Position(), 99);
    EXPECT_EQ(b.PressAt(190, 200), TFastBarPart::ForwardButton);
    EXPECT_EQ(b.Position(), 100);
    EXPECT_EQ(b.PressAt(150, 200), TFastBarPart::Page);
    EXPECT_EQ(b.Position(), 180); // 0.25 x 0.8 x 400
    EXPECT_EQ(b.PressAt(20, 200), TFastBarPart::Page);
    EXPECT_EQ(b.Position(), 100);
    EXPECT_EQ(b.PressAt(b.ThumbStart(200), 200), TFastBarPart::Page); // the thumb's own edge is outside it
    b.SetPosition(100);
    EXPECT_EQ(b.PressAt(b.ThumbStart(200) + 1, 200), TFastBarPart::Thumb);
    EXPECT_TRUE(b.Dragging());
    EXPECT_EQ(b.Position(), 100);
    b.SetSmallChange(0);
    EXPECT_EQ(b.SmallChange(), 1);
}

TEST(FastBarRules, NarrowBarHasNoThumbOrPages) {
    TFastBarLogic b;
    EXPECT_FALSE(b.ShowsThumb(40));
    EXPECT_EQ(b.PressAt(20, 40), TFastBarPart::None);
    EXPECT_EQ(b.Position(), 100);
    EXPECT_EQ(b.PressAt(30, 40), TFastBarPart::ForwardButton);
}

TEST(FastBarRules, DraggingFollowsThePointerAndSurvivesAFullThumb) {
    TFastBarLogic b;
    const int start = b.ThumbStart(200);
    ASSERT_EQ(b.PressAt(start + 5, 200), TFastBarPart::Thumb);
    EXPECT_TRUE(b.DragTo(16 + 5 + 63, 200)); // 63 of 126 pixels of room
    EXPECT_EQ(b.Position(), 200);
    b.DragTo(1000, 200);
    EXPECT_EQ(b.Position(), 400);
    b.DragTo(-1000, 200);
    EXPECT_EQ(b.Position(), 0);

    TFastBarLogic full; // 1 % of 49 pixels rounds to no room at all
    full.SetPageFraction(0.99f);
    ASSERT_EQ(full.PressAt(full.ThumbStart(81) + 2, 81), TFastBarPart::Thumb);
    full.DragTo(60, 81);
    EXPECT_EQ(full.Position(), 400);
}

TEST(FastBarRules, RepeatWaitsOneTickThenRepeats) {
    TFastBarRepeat r;
    r.Start(190);
    std::vector<int> steps{0};
    for (int t = 100; t <= 500; t += 100)
        if (r.Tick()) steps.push_back(t);
    const std::vector<int> expected{0, 200, 300, 400, 500};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(r.Pos(), 190);
    r.Stop();
    EXPECT_FALSE(r.Tick());
}

TEST(FastBarRules, PaintsThumbOnlyWhenWideEnough) {
    const TFastBarColours colours{0xF0F0F0, 0xFFFFFF, 0xFFFFFF, 0xA0A0A0};
    const uint32_t track = 0xF7F7F7;
    TFastBarLogic b;
    TControlRaster wide(200, 16);
    PaintFastBar(wide, b, TFastBarPart::None, colours);
    const int start = b.ThumbStart(200);
    EXPECT_EQ(wide.Pixel(start - 1, 8), track);
    EXPECT_NE(wide.Pixel(start + 5, 8), track);
    EXPECT_EQ(wide.Pixel(start + 5, 0), colours.face);
    TControlRaster narrow(40, 16);
    PaintFastBar(narrow, b, TFastBarPart::None, colours);
    for (int x = 16; x < 24; ++x) EXPECT_EQ(narrow.Pixel(x, 8), track);
    TControlRaster pressed(200, 16);
    PaintFastBar(pressed, b, TFastBarPart::ForwardButton, colours);
    EXPECT_NE(pressed.Pixel(199, 15), wide.Pixel(199, 15)); // flat edge instead of raised
}

TEST(TrackRules, PaintsGrooveMarksAndThumb) {
    TTrackLogic t;
    t.SetValue(0);
    TControlRaster r(160, 20);
    const uint32_t face = 0xF0F0F0, bar = 0x00FF00, gray = 0x6D6D6D;
    PaintTrack(r, t, {face, bar, gray, false, false, 10});
    const int g = 5;
    EXPECT_EQ(r.Pixel(100, g + 4), bar);
    EXPECT_EQ(r.Pixel(100, g + 2), 0x707070u);
    EXPECT_EQ(r.Pixel(100, g + 6), 0xC0C0C0u);
    EXPECT_EQ(r.Pixel(19, g - 2), gray);
    EXPECT_EQ(r.Pixel(20, g - 2), face);
    EXPECT_EQ(r.Pixel(19, g + 10), face);
    EXPECT_EQ(r.Pixel(0, g), 0xFFFFFFu); // thumb of value 0 starts at column 0
    TControlRaster focused(160, 20);
    PaintTrack(focused, t, {face, bar, gray, true, true, 10});
    EXPECT_EQ(focused.Pixel(100, g + 2), 0x606060u);
    EXPECT_EQ(focused.Pixel(19, g + 10), gray);
    const TControlRaster v = TransposeRaster(r);
    EXPECT_EQ(v.Width(), 20);
    EXPECT_EQ(v.Pixel(g + 4, 100), bar);
}

} // namespace
