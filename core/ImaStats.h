#pragma once
// Statistics of an image over a region: the rectangle selection or the whole image, without the
// pixels an active mask leaves out. Loops run from the bottom row up and each row from the left,
// so "first" means the lowest row, then the lowest column.
#include <cstdint>

class TBWImage;
class TQImage;

struct TStatsRegion {
    int X1 = 0, X2 = -1, Y1 = 0, Y2 = -1; // inclusive bounds
    bool Rectangle = false;
    bool Masked = false; // the image's active mask limits the region
};
// The whole image, or the rectangle (clamped to the image) when one is given.
TStatsRegion StatsRegion(const TQImage& image, bool rectangle, int x1, int x2, int y1, int y2);

// Pixels the region visits: the selected mask pixels inside the bounds with a mask, else the area.
int64_t RegionPixelCount(const TQImage& image, const TStatsRegion& region);
// The lower median of a sample of at most 5000 luminances of the region; 0 for n = 0 or under 2 samples.
double RegionMedian(const TQImage& image, const TStatsRegion& region, int64_t n);

struct TMinMax {
    float Min = 0, Max = 0;
    int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};
TMinMax PlaneMinMax(const TBWImage& plane, const TQImage& image, const TStatsRegion& region);
// All planes: a later plane only replaces a strictly smaller minimum or larger maximum.
TMinMax ImageMinMax(const TQImage& image, const TStatsRegion& region);
// Colour images only; zeros for a monochrome one.
TMinMax LuminanceMinMax(const TQImage& image, const TStatsRegion& region);

// Sum of the luminance and its population deviation over n pixels; 0 and 0 for n <= 0.
void LuminanceSumAndDeviation(const TQImage& image, const TStatsRegion& region, int64_t n, double& sum,
                              double& deviation);
