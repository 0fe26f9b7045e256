#pragma once
// Filters that turn an image into a map of its structure: Sobel and Prewitt gradient magnitude,
// the Freeman and Kirsch compass filters, isophote lines and areas, the Larson-Sekanina
// rotational gradient for comet jets and the shifted difference. Target and source have the same
// size; the 3 x 3 filters mirror at the border and are limited to the selection, the others
// process the whole plane.
#include <cstdint>

class TBWImage;
class TQImage;

// 0.5 hypot of the two 3 x 3 gradients: Sobel (corner 1, edge 2) or Prewitt (both 4/3).
void SobelFilterBW(TBWImage& target, const TBWImage& source, bool sobel);
// Nothing unless the images have the same size and colour mode.
void SobelFilter(TQImage& target, const TQImage& source, bool sobel);
// The largest of zero and the eight compass responses: Freeman or Kirsch.
void FreemanFilterBW(TBWImage& target, const TBWImage& source, bool freeman, bool useSSE);
void FreemanFilter(TQImage& target, const TQImage& source, bool freeman);

// 65535 (markOnly) or the level where an isophote base + n step, base .. top, crosses the pixel
// between its 3 x 3 smoothed neighbours; 0 elsewhere.
void IsoPhotesFilterBW(TBWImage& target, const TBWImage& source, bool markOnly, float base, float top, float step);
// The first plane only; a colour target gets it in all three planes.
void IsoPhotesFilter(TQImage& target, const TQImage& source, bool markOnly, float base, float top, float step);
// target := source (high with setLevel) where low <= source <= high, else 0, on the first plane;
// sum and count of the kept values (0 and 0 when the sizes differ).
void IsoPhotesArea(TQImage& target, const TQImage& source, bool setLevel, double& sum, int32_t& count, float low,
                   float high);

// 2 source - the two samples turned by +-angle (degrees) about (xc, yc) after moving the point
// radial pixels outwards.
void LarSekFilterBW(TBWImage& target, const TBWImage& source, int32_t xc, int32_t yc, double radial, double angle,
                    bool useSSE);
// Every plane of the target (a monochrome source serves all three); nothing when the sizes differ.
void LarSekFilter(TQImage& target, const TQImage& source, int32_t xc, int32_t yc, double radial, double angle);

// target := source - source at (x + dx, y + dy): a whole-pixel read for integral shifts, bilinear
// otherwise; 0 for no shift. Nothing when the sizes differ.
void GradientFilterBW(TBWImage& target, const TBWImage& source, bool useSSE, double dx, double dy);
// Every plane of the target, as LarSekFilter.
void GradientFilter(TQImage& target, const TQImage& source, double dx, double dy);

// The median of |value| (the luminance of the absolute values for colour) over 1111 evenly
// spaced pixels, for display levels of signed results.
float SampleMedianAbs(const TQImage& image);
