#pragma once
// The relief picture of the 3-D view: every pixel's display level becomes a height, and the pixel
// grid around a centre is drawn as quadrilaterals seen obliquely from direction theta, back to
// front, each filled with a tag colour (its ground row) and recoloured through a palette at the
// end. Plain C++ on a 32-bit bitmap, without antialiasing, so that the tags read back unchanged.
class TBitmap;
class TQImage;
class TQPalette;

// The octant whose drawing order serves theta (radians): 0..7.
int DrawingOctant(double theta);
// Cell (u across, t up) drawn at step k of an n by n grid in that octant's order.
void CellOfStep(int octant, int k, int n, int& u, int& t);

// Renders the neighbourhood of image pixel (cx, cy) into the 32-bit picture; a picture of
// another format or an empty one is left as it is.
void Render3d(const TQImage& image, double theta, int cx, int cy, const TQPalette& palette, TBitmap& picture);
