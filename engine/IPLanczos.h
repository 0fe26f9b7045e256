#pragma once
// Lanczos-3 resampling for registration: each pixel from the 6 x 6 source pixels about its source
// position, weighted by sinc(d) sinc(d / 3). Sharper than bilinear reads, which blur a star by a
// few per cent and smooth the noise between frames; it rings slightly beside sharp edges.
class TBWImage;
class TQImage;

// The plane's value at (x, y), pixel centres at whole coordinates; taps beyond the border read the
// border pixel, positions more than half a pixel outside read the plane's outside value.
float LanczosAt(const TBWImage& plane, double x, double y);
// As RotoTranScale (target(x, y) := source at (a x + b y + tx, a y - b x + ty)), through Lanczos
// reads.
void RotoTranScaleLanczos(TQImage& target, const TQImage& source, bool moveSolution, float tx, float ty, float b,
                          float a);
// As ShiftFast with fractional shifts: pixel (x, y) takes the old value at (x - dx, y - dy).
void ShiftLanczos(TQImage& image, bool moveSolution, float dx, float dy);
