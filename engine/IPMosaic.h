#pragma once
// Joins two overlapping images into one larger image, each placed by a reference point on the
// same sky feature: the first image is copied, the second is brightness-matched by an offset and
// a gain and blended in through feather ramps along its edges, so that the seam fades.
#include <cstdint>

class TBWImage;
class TQImage;

// The solution and the reference pixel of the WCS cards that the mosaic took from an image follow
// that image to its place (x, y) in the mosaic.
void MoveSolutionIntoMosaic(TQImage& mosaic, int32_t x, int32_t y);
// The size of the union of both images when A's reference point (xA, yA) lies on B's (xB, yB).
void MosaicSize(const TQImage& a, const TQImage& b, int32_t xA, int32_t yA, int32_t xB, int32_t yB, int32_t& width,
                int32_t& height);
// Recreates both ramps as planes of four rows (row 0 read), as long as B's width and height: 1
// except the first and last b + 1 positions, rising from 0 at the edge to 1 at position b. The
// height ramp fades over rampHeight positions, the width ramp over rampWidth.
void MakeMosaicFeatherRamps(const TQImage& b, TBWImage& widthRamp, TBWImage& heightRamp, int32_t rampHeight,
                            int32_t rampWidth);
// Places the source with its lower-left corner at (x, y), which may be negative: copied, or with
// blend k + g * source weighted by the ramps over the result (where the result is exactly 0, the
// pixel counts as empty and takes k + g * source). Nothing when the result is narrower or lower
// than the source or the block misses it.
void PlacePlaneBW(TBWImage& result, const TBWImage& source, const TBWImage& widthRamp, bool blend, float k, float g,
                  int32_t y, int32_t x, const TBWImage& heightRamp);
// result := 0, then A copied at (xA, yA), then B blended at (xB, yB).
void MixMosaicBW(TBWImage& result, const TBWImage& a, const TBWImage& b, float k, float g, int32_t xB, int32_t yB,
                 int32_t xA, int32_t yA, const TBWImage& heightRamp, const TBWImage& widthRamp);
// MixMosaicBW on every plane; the three images have the same colour mode.
void MixMosaic(TQImage& result, const TQImage& a, const TQImage& b, float k, float g, int32_t xB, int32_t yB,
               int32_t xA, int32_t yA, const TBWImage& heightRamp, const TBWImage& widthRamp);
