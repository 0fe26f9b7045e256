#pragma once
// The relief picture of the 3-D view: every pixel's display level becomes a height, and the pixel
// grid around a centre is drawn as quadrilaterals seen obliquely from direction theta, back to
// front. A pixel's palette index is the ground row of the last cell drawn over it less its own
// row (edges at three quarters). Plain C++ on a 32-bit bitmap, without antialiasing.
class TBitmap;
class TQImage;
class TQPalette;

// The octant whose drawing order serves theta (radians): 0..7.
int DrawingOctant(double theta);
// Cell (u across, t up) drawn at step k of an n by n grid in that octant's order.
void CellOfStep(int octant, int k, int n, int& u, int& t);

// Renders the neighbourhood of image pixel (cx, cy) into the 32-bit picture; a picture of
// another format, an empty one or one beyond 1024 pixels either way is left as it is.
void Render3d(const TQImage& image, double theta, int cx, int cy, const TQPalette& palette, TBitmap& picture);
