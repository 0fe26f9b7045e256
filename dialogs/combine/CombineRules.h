#pragma once
// The arithmetic of the mosaic, paste-into, merge, blooming and isophote dialogs, as plain
// functions so it is tested without a window.
#include <cstdint>

// Mosaic: whether B is the first (copied) image and A the blended one. Of two images of one size
// the one whose reference point lies later along the axis where the points differ most is first;
// otherwise the larger one, B when it has at least as many pixels.
bool MosaicFirstIsB(bool sameSize, int ax, int ay, int bx, int by, int64_t pixelsA, int64_t pixelsB);

// Where both images go in the mosaic so that their marks, (fx, fy) of the first image and (sx, sy)
// of the second, fall on one pixel; of each pair of offsets one is 0.
struct TMosaicOffsets {
    int FirstX = 0, FirstY = 0, SecondX = 0, SecondY = 0;
};
TMosaicOffsets MosaicOffsets(int fx, int fy, int sx, int sy);

// The gain and offset that match the second image: contrast and brightness in percent of its
// inter-quartile range; the median level maps onto itself when brightness is 0.
void MosaicMatch(double brightness, double contrast, double range, double median, double& mul, double& add);

// Paste into: the offset of the pasted image's origin for the wanted centre (x, y), of a
// width x height image.
void PasteOffset(int x, int y, int width, int height, int& offsetX, int& offsetY);
// The view centre (cx, cy) as the paste's centre: within one pixel of the image's own centre it
// snaps onto it, so a same-size image covers the target exactly.
void SnapPasteCentre(int width, int height, int& cx, int& cy);
// Image pixels for a drag of delta screen pixels at that zoom (48 is 1:1).
int JoystickPixels(int delta, int zoom48);

// Merge: the value of one step from its sign (0 "+", 1 "-", 2 "x", 3 "/") and its edit; additive
// for "+" and "-". Dividing by 0 multiplies by 1.
double MergeStepValue(int sign, double value, bool& additive);

// The saturation spin of "Remove blooming": steps of 1, 10, 100 or 1000 by the size of the
// value, and the result snapped onto the step.
double BloomingSpinStep(double value, bool up);

// Round numbers of the isophote levels: x with as few significant digits as stays within 30 %
// of it (ties to even); below 5 or above 1e9 in size, x itself.
double NiceRound(double x);
// The value of 1, 2, 5, 10, 20, 50 ... nearest to x (the smaller on a tie); below 1, NiceRound.
double NiceStep(double x);
// The level an offset slider position (-100..100) makes of a base level: up to one step either way.
double IsophoteOffsetLevel(double base, double step, int position);
