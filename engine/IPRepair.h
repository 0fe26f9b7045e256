#pragma once
// Repair filters: order statistics (median, ring median, erosion and dilation, the adaptive median),
// colour-fringe reduction, hot pixels, defect maps, dark scaling, band binning and denoise.
//
// Plane routines (names ending in "BW") read the source and write the target, which must have the
// same size; they work on the rows of the target's selection bounds, share the rows among
// ThreadCount() workers and finally blend the target with the source through the selection, so that
// unselected pixels keep their source values. Pixels they do not write keep the target's values.
// Image routines run the plane routine on plane 1 and, for colour, on the red and blue planes.
#include "engine/IPCompose.h"

#include <memory>

class TBWImage;
class TQImage;

// The window medians at one pixel (mirrored at the edges) of the filters below.
inline constexpr auto& SquareMedianAt = LocalMedianSquare;
inline constexpr auto& DiscMedianAt = LocalMedianCircle;

// Median of a square or circular window of size (lowest bit set, within 1..99) about each pixel.
// False when the progress callback asked to stop (only with showProgress) or the planes differ.
bool MedianFilterBW(TBWImage& target, const TBWImage& source, int size, bool circular, bool showProgress);
bool MedianFilter(TQImage& target, const TQImage& source, int size, bool circular, bool showProgress);
// Test hook: the widest vectors, in bits, the square median may take (512, 256 or 128); 0 leaves
// the choice to the processor. Answers the width it will take on this processor.
int SetSquareMedianVectorLimit(int bits);
// Median of round(radius * pi) (odd, 7..149) samples on the circle of the radius about each pixel.
bool RingMedianFilterBW(TBWImage& target, const TBWImage& source, int radius);
bool RingMedianFilter(TQImage& target, const TQImage& source, int radius);
// Minimum (erode) or maximum of the size x size window cut at the plane's edges; sizes below 2 or
// above 99 copy the source, an even size acts as the next odd one.
bool EroDilaFilterBW(TBWImage& target, const TBWImage& source, int size, bool erode);
bool EroDilaFilter(TQImage& target, const TQImage& source, int size, bool erode);

// The outlier factor of the adaptive filters: about 28.39 at strength 0, falling to 0 at 100.
float AdaptiveThresholdFactor(float strength);
// Each pixel farther than k * (H2 - L2) from its 3 x 3 median M takes M (L2, H2: second lowest and
// second highest of the nine). fastPath works four pixels at a time; the results are the same.
void MedianAdaptiveFilterBW(TBWImage& target, const TBWImage& source, bool fastPath, float strength);
// Target and source may be the same image; strength <= 0 only copies the pixels.
void MedianAdaptiveFilter(TQImage& target, const TQImage& source, float strength);
// Circular median of red - green and blue - green, green added back (negative sums become 0).
// False, and nothing changed, unless both images are colour images of the same size.
bool ColorDifferenceMedian(TQImage& target, const TQImage& source, int size);
// In place: the 3 x 3 median of red - green and blue - green. A scratch plane of the image's size may
// be given; one of another size leaves the image alone.
void ReduceColorFringes(TQImage& image, TBWImage* scratch);

// A pixel above all eight neighbours and far above their middle takes the highest neighbour (the
// second highest at strength 100).
void HotPixelPlainFilterBW(TBWImage& target, const TBWImage& source, bool fastPath, float strength);
void HotPixelPlainFilter(TQImage& target, const TQImage& source, float strength);
// The same on a raw colour-filter frame, judged against the same-colour pixels two away; the direct
// neighbours veto pixels of real structures.
void HotPixelBayerFilterBW(TBWImage& target, const TBWImage& source, bool fastPath, float strength);
void HotPixelBayerFilter(TQImage& target, const TQImage& source, float strength);

// Defect map: a 768 x 768 plane used as a list. Cells 0 to 2 hold the markers -1234567, 1234567,
// -1234567, cell 3 the number of entries, then one entry per pixel: (row << 16) | column, the bits of
// the integer stored in the cell.
inline constexpr int kDefectMapSide = 768;
std::unique_ptr<TBWImage> CreateDefectMap();
bool IsDefectMap(const TBWImage& plane);
// Appends the positive pixels of source, per 32 x 32 tile: all of them below 50 in the tile, else
// the 5 highest, highest first. Full maps drop further pixels.
void BuildDefectMap(const TBWImage& source, TBWImage& map);
// Repairs the listed pixels (twice, so clusters heal) from their neighbours. A plane that is not a
// map is first turned into one. Entries outside the image and beyond the map's room are skipped.
void ApplyDefectMap(TQImage& image, const TBWImage& mapOrSource);
// 0 for an ordinary plane up to 1 for a raw frame whose 2 x 2 colour-filter pattern shows.
float BayerPatternStrength(const TBWImage& plane);

// The factor (to 0.001) by which the dark, subtracted from the image, leaves the least noise in the
// image's middle. The image is unchanged; the undo image holds its copy afterwards.
double OptimizeDarkCoefficient(const TQImage& image, const TQImage& dark);

// Band binning: with rows, every column gets the mean (median) of its pixels in rows first..last in
// those rows and 0 elsewhere; without, the same for every row and columns first..last. Writes go
// through the selection; last < first leaves the plane unchanged.
void BinBandBW(TBWImage& plane, int first, int last, bool rows, bool median);
void BinFilter(TQImage& image, int first, int last, bool rows, bool median);

// Mean of the disc values within the threshold of the pixel (mode 3 radius 12, 2 radius 7, else 4),
// the threshold being thresholdFactor times the spread between the 10 % and 40 % levels (at least 1
// for integer data), mixed with the pixel by blend.
void DenoiseFilterBW(TBWImage& target, const TBWImage& source, int mode, float thresholdFactor, float blend,
                     bool realFloat);
// thresholdFactor 0 or blend 0 makes the target a copy of the source.
void DenoiseFilter(TQImage& target, const TQImage& source, int mode, float thresholdFactor, float blend);
