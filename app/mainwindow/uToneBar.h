#pragma once
// Geometry of the tone bar's two arrows: a threshold within the data range sits on the bar
// through a logarithmic map (curvature 2).
#include <cstdint>

inline constexpr int kToneLines = 256;

// The arrow's top for a threshold; barHeight B, arrow height a: B - round(p) - (a - 2).
int ToneArrowTop(double threshold, double dataMin, double dataMax, int barHeight, int arrowHeight);
// The grey of line i (0 at the top) without an image, 0x00BBGGRR.
uint32_t ToneGreyLine(int i);
// The threshold of an arrow at that top: the inverse of ToneArrowTop (exponential map,
// curvature 2), within the data range.
double ToneArrowThreshold(int arrowTop, double dataMin, double dataMax, int barHeight, int arrowHeight);
// The top of a dragged arrow for the mouse at mouseY (in the arrow), clamped to the bar.
int ToneDragTop(int mouseY, int arrowTop, int arrowHeight, int barHeight);
// What a click beside the bar adds or takes: a fiftieth of the displayed span, at least 1.
double ToneClickStep(double low, double high);
