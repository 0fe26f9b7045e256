#pragma once
// The faces of the program's buttons, painted into a raster of platform colours. Rectangles are
// left, top, right, bottom with right and bottom exclusive.
#include "views/controls/ControlRaster.h"

#include <cstdint>

struct TFaceRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Height of one gradient band: height div 16 + 1, but 3 from a height of 48 on.
int GradientBandHeight(int height);
// The up face of a speed button: gradient bands, then a raised edge.
void DrawRaisedFace(TControlRaster& raster, const TFaceRect& r, uint32_t c);
// The down face of a speed button: c + 0x243424 with a sunken edge.
void DrawSunkenFace(TControlRaster& raster, const TFaceRect& r, uint32_t c);
// The framed gradient face of a hover-look speed button.
void DrawGradientFace(TControlRaster& raster, const TFaceRect& r, uint32_t c);
// The face of the owner-drawn push button.
void DrawPushFace(TControlRaster& raster, const TFaceRect& r, uint32_t c, bool focusLook, bool down);

struct TSpinLook {
    bool upPressed = false;
    bool downPressed = false;
    bool greyed = false;
    bool gradient = false;
};
// The whole two-way spin button: both halves and their arrows, c being the button face colour.
void DrawSpinButton(TControlRaster& raster, const TSpinLook& look, uint32_t c);
