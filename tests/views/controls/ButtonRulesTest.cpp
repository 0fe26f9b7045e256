#include "views/controls/ButtonFaces.h"
#include "views/controls/ButtonRules.h"
#include "views/controls/ControlColors.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlColors, ChannelArithmeticStopsAtTheEnds) {
    EXPECT_EQ(AddColorBytes(0xF0F0F0, 0x101010), 0xFFFFFFu);
    EXPECT_EQ(AddColorBytes(0x102030, 0x243424), 0x345454u);
    EXPECT_EQ(SubColorBytes(0x102030, 0x202020), 0x000010u);
    EXPECT_EQ(MixColorBytes(0x0000FF, 0x000000, 128), 0x00007Fu);
    EXPECT_EQ(AverageColorBytes(0xF0F0F0, 0xFFFFFF), 0xF7F7F7u);
    EXPECT_EQ(FadeColorBytes(0x000000, 0xF0F0F0), 0xB4B4B4u);
}

TEST(SpeedButtonLogic, SetDownNeedsAGroup) {
    TSpeedButtonLogic b;
    EXPECT_FALSE(b.SetDown(true));
    EXPECT_FALSE(b.down);
    b.groupIndex = 1;
    EXPECT_TRUE(b.SetDown(true));
    EXPECT_EQ(b.state, TButtonState::Exclusive);
    EXPECT_FALSE(b.SetDown(false)); // AllowAllUp False: stays down
    EXPECT_TRUE(b.down);
    b.allowAllUp = true;
    EXPECT_FALSE(b.SetDown(false));
    EXPECT_FALSE(b.down);
    EXPECT_EQ(b.state, TButtonState::Up);
}

TEST(SpeedButtonLogic, MouseStatesAndGroupRelease) {
    TSpeedButtonLogic a, b;
    a.groupIndex = b.groupIndex = 1;
    bool wentDown = false;
    a.MouseDown();
    EXPECT_EQ(a.state, TButtonState::Down);
    a.MouseMove(false);
    EXPECT_EQ(a.state, TButtonState::Up);
    a.MouseMove(true);
    EXPECT_TRUE(a.MouseUp(true, wentDown));
    EXPECT_TRUE(wentDown);
    EXPECT_TRUE(a.down);
    b.MouseDown();
    EXPECT_TRUE(b.MouseUp(true, wentDown));
    ASSERT_TRUE(wentDown);
    a.NotifyGroup(b.groupIndex, b.down, b.allowAllUp);
    EXPECT_FALSE(a.down);
    EXPECT_EQ(a.state, TButtonState::Up);
    b.MouseDown(); // the down button keeps its state while pressed and on release
    EXPECT_EQ(b.state, TButtonState::Exclusive);
    EXPECT_TRUE(b.MouseUp(true, wentDown));
    EXPECT_TRUE(b.down);
    TSpeedButtonLogic plain;
    plain.MouseDown();
    EXPECT_FALSE(plain.MouseUp(false, wentDown));
    EXPECT_EQ(plain.state, TButtonState::Up);
    plain.SyncEnabled(false);
    EXPECT_EQ(plain.state, TButtonState::Disabled);
    plain.SyncEnabled(true);
    EXPECT_EQ(plain.state, TButtonState::Up);
}

TEST(ButtonRules, GlyphCountFromStripSize) {
    EXPECT_EQ(GlyphCountForSize(64, 16, 1), 4);
    EXPECT_EQ(GlyphCountForSize(80, 16, 1), 1);
    EXPECT_EQ(GlyphCountForSize(32, 16, 1), 2);
    EXPECT_EQ(GlyphCountForSize(20, 16, 3), 1);
    EXPECT_EQ(GlyphCountForSize(16, 0, 3), 3); // no height: no division, count kept
}

TEST(ButtonRules, LayoutCentresGlyphAndCaption) {
    // 100 x 30 client, 16 x 16 glyph, 40 x 14 caption, spacing 4: 60 wide together, margin 20.
    TButtonLayoutResult r = CalcButtonLayout(100, 30, 16, 16, 40, 14, TButtonLayout::GlyphLeft, -1, 4);
    EXPECT_EQ(r.glyph.x, 20);
    EXPECT_EQ(r.glyph.y, 7);
    EXPECT_EQ(r.text.x, 40);
    EXPECT_EQ(r.text.y, 8);
    r = CalcButtonLayout(100, 30, 16, 16, 40, 14, TButtonLayout::GlyphRight, 5, 4);
    EXPECT_EQ(r.glyph.x, 79);
    EXPECT_EQ(r.text.x, 35);
    r = CalcButtonLayout(23, 22, 16, 16, 0, 0, TButtonLayout::GlyphLeft, -1, 4); // glyph only: centred
    EXPECT_EQ(r.glyph.x, 4);
    EXPECT_EQ(r.glyph.y, 3);
    r = CalcButtonLayout(40, 60, 16, 16, 20, 14, TButtonLayout::GlyphTop, -1, 4);
    EXPECT_EQ(r.glyph.y, 13);
    EXPECT_EQ(r.text.y, 33);
}

TEST(ButtonFaces, RaisedFaceBandsAndEdges) {
    TControlRaster r(23, 22);
    const uint32_t c = 0xE0E0E0;
    DrawRaisedFace(r, {0, 0, 23, 22}, c); // bands of 2 rows
    EXPECT_EQ(r.Pixel(5, 20), c);
    EXPECT_EQ(r.Pixel(5, 19), c + 0x010101);
    EXPECT_EQ(r.Pixel(5, 18), c + 0x010101);
    EXPECT_EQ(r.Pixel(5, 17), c + 0x020202);
    EXPECT_EQ(r.Pixel(0, 5), 0xF0F0F0u);
    EXPECT_EQ(r.Pixel(5, 0), 0xF0F0F0u);
    EXPECT_EQ(r.Pixel(22, 5), 0xC0C0C0u);
    EXPECT_EQ(r.Pixel(5, 21), 0xC0C0C0u);
    EXPECT_EQ(GradientBandHeight(48), 3);
    EXPECT_EQ(GradientBandHeight(47), 3);
    EXPECT_EQ(GradientBandHeight(15), 1);
    TControlRaster down(23, 22);
    DrawSunkenFace(down, {0, 0, 23, 22}, 0x101010);
    EXPECT_EQ(down.Pixel(5, 5), 0x344434u);
}

TEST(ButtonFaces, GradientFaceFrameAndPushFace) {
    TControlRaster r(20, 20);
    const uint32_t c = 0xC0C0C0;
    DrawGradientFace(r, {0, 0, 20, 20}, c);
    EXPECT_EQ(r.Pixel(0, 0), c);
    EXPECT_EQ(r.Pixel(1, 1), 0xB4B4B4u);
    EXPECT_EQ(r.Pixel(0, 10), 0xA0A0A0u);
    EXPECT_EQ(r.Pixel(18, 10), 0xBABABAu);
    EXPECT_EQ(r.Pixel(5, 17), SubColorBytes(c, 0x000408)); // bottom band
    TControlRaster p(20, 20);
    DrawPushFace(p, {0, 0, 20, 20}, c, false, false);
    EXPECT_EQ(p.Pixel(10, 10), c);
    EXPECT_EQ(p.Pixel(19, 10), 0x404040u);
    DrawPushFace(p, {0, 0, 20, 20}, c, true, true);
    EXPECT_EQ(p.Pixel(10, 10), 0xCCCCCCu);
    EXPECT_EQ(p.Pixel(19, 10), 0x808080u);
}

TEST(ButtonFaces, SpinHalvesAndRedTint) {
    TControlRaster r(24, 16);
    const uint32_t c = 0xF0F0F0;
    DrawSpinButton(r, {false, false, false, false}, c);
    EXPECT_EQ(r.Pixel(3, 3), 0xF8F8F8u);
    EXPECT_EQ(r.Pixel(13, 15), 0x909090u);
    EXPECT_EQ(r.Pixel(12, 15), 0xB8B8B8u); // bottom-left corner of the released half
    EXPECT_EQ(r.Pixel(12, 0), 0xE0E0E0u);
    EXPECT_EQ(r.Pixel(12 + 6 + 2, 8), 0x282828u); // tip of the right arrow
    TControlRaster pressed(24, 16);
    DrawSpinButton(pressed, {true, false, false, false}, c);
    EXPECT_EQ(pressed.Pixel(12 + 6 + 2, 8), 0x282828u | 0x0707F0u);
    EXPECT_EQ(pressed.Pixel(12, 0), 0xC0C0C0u);
    EXPECT_EQ(pressed.Pixel(3, 3), c); // the other half is not drawn
    TControlRaster grey(24, 16);
    DrawSpinButton(grey, {false, false, true, false}, c);
    EXPECT_EQ(grey.Pixel(3, 3), c);
    EXPECT_EQ(grey.Pixel(12 + 6 + 2, 8), 0x888888u);
}

} // namespace
