#pragma once
// Stars on the panel's 16-bit maps and on the active float image: the brightest pixel, local
// backgrounds, centroids, widths at half maximum, hot pixels, the guide-star search and the copy
// of an image region into a map.
#include <cstdint>

class TBWImageView;
class TDualmap;

// The first maximum in row order.
void BrightestPixel(const TDualmap& map, int& value, int& x, int& y);
// The median of the box's pixels whose offsets exceed inner div 2 in both axes; 0 when box >= 100.
int LocalMedianBackground(const TDualmap& map, int x, int y, int box = 13, int inner = 5);
// The centroid of the 5 x 5 pixels around (x, y) weighted by their excess over the background.
void MapCentroid(const TDualmap& map, int x, int y, int background, double& cx, double& cy);
void BrightestStarCentroid(const TDualmap& map, double& cx, double& cy);
void CentroidAt(const TDualmap& map, int x, int y, double& cx, double& cy);
// Widths at half maximum from the peak at (x, y); zeros within one pixel of the border.
void MapStarWidths(const TDualmap& map, int x, int y, int background, double& vertical, double& horizontal);
// Brightness of the brightest star and its widths × 10.
void MapStarStats(const TDualmap& map, int& brightness, int& widthX10, int& heightX10);
// Strength 0..100; a replaced pixel takes its largest neighbour.
void RemoveHotPixels(TDualmap& map, int strength);
void MarkTestPixels(TDualmap& map);
// The mean of the 11th and 12th smallest of 100 evenly spread samples.
int LowPercentile(const TDualmap& map);
// The region of the active image into the resized map (stored too), with the centroid of its
// brightest star; a beep and false without an image.
bool CopyRegionToMap(TDualmap& map, int x, int y, int h, int w, double& cx, double& cy);

void ImageStarWidths(const TBWImageView& view, int x, int y, double background, double& vertical, double& horizontal);
// 1 a good star, -1 a bad shape, -2 too faint.
int CheckStar(const TBWImageView& view, int x, int y, double minWidth, double maxWidth, double minSignal = 8,
              bool evenOnly = false);
// The box around a guide star of the active image in 1/100000 of its size, the vertical axis from
// the top; x = -1 when none is found.
void FindGuideStar(int c, int& x, int& y, int& w, int& h, double minWidth = 1.1, double maxWidth = 5.5,
                   bool smoothed = false);
