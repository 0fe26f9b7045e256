#pragma once
// Linear filters of image planes and the displayable spectrum of a plane.
// Filters write a target from a source of the same size (the target holding the source's pixels
// on entry), limited to the selection's bounding rectangle and blended back through the selection.
// Routines that report progress stop when the progress callback answers false, keep what they
// wrote and return false; their image routines then leave the remaining planes alone.
#include <cstdint>
#include <span>

class TBWImage;
class TQImage;

// Displayable spectrum: a plane of height n + 2 (n even, n >= 2) becomes the unitary 2-D spectrum
// of its first n rows; rows 2 ky, 2 ky + 1 hold real and imaginary parts of vertical frequency
// ky = 0..n/2, columns the horizontal frequencies with the halves swapped (pixel j exchanged with
// j + ceil(w/2)). False when stopped or when the height is odd or below 4 (then nothing changes).
bool ImageToFFTBW(TBWImage& plane);
// The inverse: rows 0..n-1 get the data back; rows n, n+1 keep spectrum values.
bool FFTToImageBW(TBWImage& plane);
// The plane routine on the first plane, then on red and blue while it returns true.
bool ImageToFFT(TQImage& image);
bool FFTToImage(TQImage& image);

// Large kernel (at most 85 x 85) by 128 x 128 FFT tiles, normalised by the kernel sum.
// plainProduct: target(x, y) = sum source(x - dx, y - dy) k(dx, dy); otherwise the correlation
// sum source(x + dx, y + dy) k(dx, dy). deconvolve replaces the kernel by its windowed
// regularised inverse (kernel rows taken in reverse order).
bool ConvolveFFT128BW(TBWImage& target, const TBWImage& source, const TBWImage& kernel, bool plainProduct,
                      bool deconvolve);
bool ConvolveFFT128(TQImage& target, const TQImage& source, const TBWImage& kernel, bool plainProduct,
                    bool deconvolve);

// Small square kernel (at most 41 x 41) by 64 x 64 FFT tiles with an optional edge-adaptive blend
// (adaptive > 0; opacity 0..100 acts only then). The kernel must already be scaled by
// 1/(sum * 16384); a kernel that is not square writes nothing.
void ConvolveFFT64BW(TBWImage& target, const TBWImage& source, const TBWImage& kernel, float adaptive,
                     float opacity, bool useSSE, bool highPass);
// Scales the kernel plane in place, then the plane routine on red, blue and green.
void ConvolveFFT64(TQImage& target, const TQImage& source, TBWImage& kernel, float adaptive, float opacity,
                   bool highPass);

// The kernel plane is resized and overwritten. strength <= 0 copies the source.
void LowPassFilter(TQImage& target, const TQImage& source, TBWImage& kernel, int strength, int adaptive,
                   int opacity);
void HighPassFilter(TQImage& target, const TQImage& source, TBWImage& kernel, int strength, int adaptive,
                    int opacity);

// Direct 15 x 15 kernel: row j, column k weighs the source pixel (x + k - 7, y + j - 7); only taps
// with a non-zero mask byte count. Source pixels above the threshold are copied (no threshold from
// 9.99e13 on). Normalised by the sum of all weights.
bool Conv15FilterBW(TBWImage& target, const TBWImage& source, std::span<const float> kernel, float threshold,
                    std::span<const uint8_t> tapMask);
bool Conv15Filter(TQImage& target, const TQImage& source, std::span<const float> kernel, float threshold,
                  std::span<const uint8_t> tapMask);

// Square or circular average over size x size (1..99), mirrored at the edges.
bool AverageFilterBW(TBWImage& target, const TBWImage& source, int size, bool circular);
bool AverageFilter(TQImage& target, const TQImage& source, int size, bool circular);
// 5 x 5 square average of a plane in place.
void AverageFilter5BW(TBWImage& plane);
