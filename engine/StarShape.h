#pragma once
// The star-shape primitives shared by detection, measurement, alignment and star picking: local
// background, widths at half maximum, centroid in a circle, the half-pixel centre rule of even
// apertures and the test for a star near a point. Pixels are read as luminance.
#include <cstdint>

class TQImage;

// Background and noise from 341 samples (rows Y-15, Y-12, .., Y+15, columns X-15..X+15, mirrored
// at the edges): the median, and half the 33 %..67 % interval plus 1.
void LocalStarBackground(const TQImage& image, int32_t x, int32_t y, float& background, float& noise);

// Widths at half of (peak - background) along the row and the column through (X, Y), with linear
// interpolation at both ends; both 0.5 on the image's outer pixels.
void ComputeStarFwhm(const TQImage& image, int32_t x, int32_t y, float background, float& fwhmX, float& fwhmY);

// Centroid of the pixels above level within radius of (cx, cy), over the box of below and above
// pixels about (round(cx - 0.25), round(cy - 0.25)). Returns the summed flux above level; when it
// is not positive the centroid is the box centre.
double CentroidInCircle(const TQImage& image, int32_t below, int32_t above, double level, double radius, double cx,
                        double cy, float& xc, float& yc);

// When (X, Y) is the maximum of its 3 x 3 block, moves it one pixel left (down) when the left
// (lower) side is the brighter: the centre X + 0.5, Y + 0.5 of an even aperture then lies on the
// brighter side.
void AdjustStarCenterPixel(const TQImage& image, int32_t& x, int32_t& y);

// True, with the star's peak pixel in (x, y), when a star of widths in minFwhm..maxFwhm whose peak
// rises k * noise above the background is the brightest pixel of the 7 x 7 block about (x, y) and
// lies within 1 pixel of (x, y).
bool DetectStarAt(const TQImage& image, int32_t& x, int32_t& y, double k, double minFwhm, double maxFwhm,
                  bool refine);
