#pragma once
// The star-shape primitives shared by detection, measurement, alignment and star picking: local
// background, widths at half maximum, centroid in a circle, the half-pixel centre rule of even
// apertures and the test for a star near a point. Pixels are read as luminance.
#include <cstdint>

class TQImage;

// A Gaussian's sigma per its full width at half maximum: 1 / (2 sqrt(2 ln 2)).
inline constexpr double kSigmaPerFwhm = 0.42466090014400953;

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

// The windowed centroid of the star near (x, y): the position where the pixels above background,
// weighted by a Gaussian of the star's own width centred there, balance, found by iterating from
// (x, y). It follows the star's centre and not its brightest pixel whatever the width. False,
// changing nothing, when the weighted flux vanishes or the centre wanders off the star.
bool WindowedCentroid(const TQImage& image, double background, double fwhm, double& x, double& y);

// WindowedCentroid from (xc, yc) with the mean of the two widths (at least 2.5 pixels), or else
// from the peak pixel; a window that lands farther than 0.35 FWHM + 0.5 pixel from where it
// started is not taken, and (xc, yc) stay when neither is.
void RefineToWindowedCentroid(const TQImage& image, double background, float fwhmX, float fwhmY, int32_t peakX,
                              int32_t peakY, float& xc, float& yc);

// A flat top holds (x, y) when the pixel's value is shared by its 4-connected neighbours, none of
// which is brighter, as on a saturated star: cx, cy get the mean position of the top's pixels and
// count their number. False for a single brightest pixel, a top that a brighter pixel borders and
// a top reaching farther than 36 pixels from (x, y).
bool FindFlatTop(const TQImage& image, int32_t x, int32_t y, double& cx, double& cy, int& count);

// The centre of the flat-topped star whose top holds (x, y): the centroid above level within the
// top's radius plus reach of the top's centre, taken twice. An aperture about one of the top's
// pixels lies inside the flat top and gives that pixel back; the whole top and its wings give the
// star's centre. False, changing nothing, when (x, y) is on no flat top.
bool FlatTopCentroid(const TQImage& image, int32_t x, int32_t y, double level, double reach, float& xc, float& yc);

// When (X, Y) is the maximum of its 3 x 3 block, moves it one pixel left (down) when the left
// (lower) side is the brighter: the centre X + 0.5, Y + 0.5 of an even aperture then lies on the
// brighter side.
void AdjustStarCenterPixel(const TQImage& image, int32_t& x, int32_t& y);

// True, with the star's peak pixel in (x, y), when a star of widths in minFwhm..maxFwhm whose peak
// rises k * noise above the background is the brightest pixel of the 7 x 7 block about (x, y) and
// lies within 1 pixel of (x, y).
bool DetectStarAt(const TQImage& image, int32_t& x, int32_t& y, double k, double minFwhm, double maxFwhm,
                  bool refine);
