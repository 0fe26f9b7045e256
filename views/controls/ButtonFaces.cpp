/*
 * Paints button faces into a raster, deriving the face tones from one colour c by per-channel
 * offsets that stop at 0 and 255. Each face fills its area first and then draws edges and corner
 * pixels over it, so the order of calls decides which tone a shared pixel keeps. Lines leave out
 * their end point, which is why end coordinates differ from edge to edge. The spin button splits
 * the raster into two halves and reuses the raised and sunken faces for its gradient look.
 */
#include "views/controls/ButtonFaces.h"

#include "views/controls/ControlColors.h"

#include <utility>

namespace {

// The eight pixels beside the two top corners and the two bottom corners of a framed face.
void SetCornerPixels(TControlRaster& raster, const TFaceRect& r, uint32_t colour) {
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const std::pair<int, int> pixels[] = {{L, T + 1}, {L + 1, T + 1}, {L + 1, T}, {R - 1, T + 1},
                                          {R - 2, T + 1}, {R - 2, T}, {L, B - 1}, {R - 1, B - 1}};
    for (auto [x, y] : pixels) raster.SetPixel(x, y, colour);
}

} // namespace

// A height of 22 gives 22 / 16 + 1 = 2; at 48 the division would step up to 4, so the result is
// held at 3. From height 0 up it is at least 1, which keeps the band loop moving.
int GradientBandHeight(int height) { return height >= 48 ? 3 : height / 16 + 1; }

// Bands run upward from the bottom, each one step lighter per channel, and the last is cut off at
// r.top. A height of 22 makes eleven bands of 2 pixels, the top one c + 0x0A0A0A.
void DrawRaisedFace(TControlRaster& raster, const TFaceRect& r, uint32_t c) {
    const int h = GradientBandHeight(r.bottom - r.top);
    uint32_t band = c;
    for (int bottom = r.bottom; bottom > r.top; bottom -= h) {
        raster.FillRect(r.left, bottom - h < r.top ? r.top : bottom - h, r.right, bottom, band);
        band = AddColorBytes(band, 0x010101);
    }
    const uint32_t light = AddColorBytes(c, 0x101010);
    const uint32_t dark = SubColorBytes(c, 0x202020);
    raster.Line(r.left, r.bottom - 1, r.left, r.top, light);
    raster.Line(r.left, r.top, r.right - 1, r.top, light);
    raster.Line(r.right - 1, r.top, r.right - 1, r.bottom, dark);
    // Starts on the bottom-left pixel that the light left edge has already painted, so that corner
    // ends up dark.
    raster.Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, dark);
}

// The fill is flat, and the edges use the offsets of the raised face with the sides swapped. c =
// 0xC0C0C0 gives a fill of 0xE4F4E4.
void DrawSunkenFace(TControlRaster& raster, const TFaceRect& r, uint32_t c) {
    raster.FillRect(r.left, r.top, r.right, r.bottom, AddColorBytes(c, 0x243424));
    const uint32_t dark = SubColorBytes(c, 0x202020);
    const uint32_t light = AddColorBytes(c, 0x101010);
    raster.Line(r.left, r.bottom - 1, r.left, r.top, dark);
    raster.Line(r.left, r.top, r.right - 1, r.top, dark);
    raster.Line(r.right - 1, r.top, r.right - 1, r.bottom, light);
    raster.Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, light);
}

void DrawGradientFace(TControlRaster& raster, const TFaceRect& r, uint32_t c) {
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    // The added 8 makes the bands grow earlier than in the raised face: 24 rows give 32 / 16 + 1 =
    // 3.
    const int h = (B - T + 8) / 16 + 1;
    uint32_t band = SubColorBytes(c, 0x000408);
    for (int bottom = B - 2; bottom > T + 1; bottom -= h) {
        raster.FillRect(L + 1, bottom - h < T + 1 ? T + 1 : bottom - h, R - 2, bottom, band);
        band = AddColorBytes(band, 0x020202);
    }
    const uint32_t c6 = SubColorBytes(c, 0x060606);
    const uint32_t c12 = SubColorBytes(c, 0x0C0C0C);
    const uint32_t c32 = SubColorBytes(c, 0x202020);
    raster.Line(R - 2, T + 2, R - 2, B - 2, c6);
    raster.Line(L + 1, B - 2, R - 1, B - 2, c12);
    raster.Line(L, T + 2, L, B - 1, c32);
    raster.Line(R - 1, T + 2, R - 1, B - 1, c32);
    raster.Line(L + 2, T, R - 2, T, c32);
    raster.Line(L + 1, B - 1, R - 1, B - 1, c32);
    raster.SetPixel(L, T, c);
    raster.SetPixel(R - 1, T, c);
    // Covers the gaps the frame lines leave near the corners; it follows the band fill because (L
    // + 1, T + 1) lies inside that fill.
    SetCornerPixels(raster, r, c12);
}

void DrawPushFace(TControlRaster& raster, const TFaceRect& r, uint32_t c, bool focusLook, bool down) {
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const uint32_t f = focusLook || down ? AddColorBytes(c, 0x0C0C0C) : c;
    raster.FillRect(L, T, R, B, f);
    // When down, the right and bottom inner edges turn light and the left and top ones dark, which
    // turns the bevel inside out.
    const uint32_t inner = down ? AddColorBytes(c, 0x141414) : SubColorBytes(c, 0x282828);
    raster.Line(R - 2, T + 2, R - 2, B - 2, inner);
    raster.Line(L + 1, B - 2, R - 1, B - 2, inner);
    const uint32_t innerLight = down ? SubColorBytes(c, 0x181818) : AddColorBytes(c, 0x181818);
    raster.Line(L + 1, T + 2, L + 1, B - 2, innerLight);
    raster.Line(L + 1, T + 1, R - 1, T + 1, innerLight);
    const uint32_t outer = SubColorBytes(c, 0x303030);
    raster.Line(L, T + 2, L, B - 1, outer);
    raster.Line(L + 2, T, R - 2, T, outer);
    const uint32_t outerDark = SubColorBytes(c, down ? 0x404040 : 0x808080);
    raster.Line(R - 1, T + 2, R - 1, B - 1, outerDark);
    raster.Line(L + 1, B - 1, R - 1, B - 1, outerDark);
    raster.SetPixel(L, T, f);
    raster.SetPixel(R - 1, T, f);
    // Must come last: the inner top line has just painted (L + 1, T + 1) and (R - 2, T + 1) in its
    // own tone.
    SetCornerPixels(raster, r, SubColorBytes(c, 0x242424));
}

namespace {

void DrawSpinFace(TControlRaster& raster, const TFaceRect& r, uint32_t c, bool pressed, bool greyed) {
    raster.FillRect(r.left, r.top, r.right, r.bottom, greyed ? c : AddColorBytes(c, 0x080808));
    const uint32_t topLeft = SubColorBytes(c, pressed ? 0x303030 : 0x101010);
    const uint32_t bottomRight = SubColorBytes(c, pressed ? 0x101010 : 0x606060);
    raster.Line(r.left, r.top, r.right, r.top, topLeft);
    raster.Line(r.left, r.top, r.left, r.bottom, topLeft);
    raster.Line(r.left, r.bottom - 1, r.right, r.bottom - 1, bottomRight);
    raster.Line(r.right - 1, r.top, r.right - 1, r.bottom, bottomRight);
    // 0x38 lies midway between 0x10 and 0x60, so the corner blends the left edge into the darker
    // bottom edge.
    if (!pressed) raster.SetPixel(r.left, r.bottom - 1, SubColorBytes(c, 0x383838));
}

// Four vertical strokes from the dark tip to the light back of the arrow.
void DrawSpinArrow(TControlRaster& raster, int cx, int cy, bool pointsRight, bool pressed, bool greyed) {
    static constexpr uint32_t normal[4] = {0x282828, 0x585858, 0x767676, 0xAAAAAA};
    static constexpr uint32_t grey[4] = {0x888888, 0x989898, 0xA8A8A8, 0xB8B8B8};
    for (int k = 0; k < 4; ++k) {
        uint32_t colour = greyed ? grey[k] : normal[k];
        // OR cannot carry into the next channel: 0x282828 becomes 0x2F2FF8, a strong red, as red
        // is the low byte.
        if (pressed) colour |= 0x0707F0;
        const int x = pointsRight ? cx + 2 - k : cx - 2 + k;
        // The end is exclusive, so the strokes are 1, 3, 5 and 7 pixels high.
        raster.Line(x, cy - k, x, cy + k + 1, colour);
    }
}

} // namespace

void DrawSpinButton(TControlRaster& raster, const TSpinLook& look, uint32_t c) {
    const int w = raster.Width(), h = raster.Height();
    raster.FillRect(0, 0, w, h, c);
    const TFaceRect left{0, 0, w / 2, h};
    // Takes the spare column of an odd width: 25 splits into 12 and 13.
    const TFaceRect right{w / 2, 0, w, h};
    auto drawHalf = [&](const TFaceRect& r, bool pressed) {
        if (!look.gradient)
            DrawSpinFace(raster, r, c, pressed, look.greyed);
        else if (pressed)
            DrawSunkenFace(raster, r, c);
        else
            DrawRaisedFace(raster, r, c);
    };
    // While one half is pressed, the other gets no face and shows the flat fill from above; its
    // arrow is still drawn.
    if (!look.upPressed) drawHalf(left, look.downPressed);
    if (!look.downPressed) drawHalf(right, look.upPressed);
    DrawSpinArrow(raster, w / 2 / 2, h / 2, false, look.downPressed, look.greyed);
    DrawSpinArrow(raster, w / 2 / 2 + w / 2, h / 2, true, look.upPressed, look.greyed);
}
