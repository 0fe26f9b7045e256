#pragma once
// Cosmetic repairs larger than single pixels: blooming streaks of saturated stars, stars made
// smaller or removed, and bright trails.
//
// Routines with a target and a source read the source and write only the pixels they repair into
// the target (usually the document image over its undo copy), which must have the source's size.
// Star lists are only read. Positions are pixels with row 0 at the bottom.
class TBWImage;
class TQImage;
class TStarList;

// Blooming. threshold is the saturation level, a negative one the star's own central value; a
// threshold below the plane's median leaves the star alone. vertical: streaks along columns.
void DebloomStarBW(TBWImage& target, const TBWImage& source, int x, int y, float threshold, bool vertical);
void DebloomStars(TQImage& target, const TQImage& source, const TStarList& stars, float threshold,
                  bool vertical);
// Pixels at level and above, and their rims, take a low neighbour; planes with fewer than 50
// samples are left alone.
void DebloomSaturatedBW(TBWImage& target, const TBWImage& source, float level);
void DebloomSaturated(TQImage& target, const TQImage& source, float level);

// The clipped mean of the even-column, even-row pixels (mirrored reads) of the ring about (x, y)
// that starts just outside the inner size and is width wide.
float RingBackground(const TBWImage& plane, int x, int y, int width, int innerSize);
// Erodes each listed star inside its disc; strength in percent, angle in degrees 0..180 for an
// erosion along that direction, negative for the same in every direction.
void CompressStars(TQImage& target, const TQImage& source, const TStarList& stars, float strength, float angle);
// Replaces the disc of each listed star by its ring background plus noise.
void RemoveStars(TQImage& target, const TQImage& source, const TStarList& stars);
// Lowers the bright trail through the two points, and the parallel lines it covers, to the sky
// plus noise, in place. Points less than 2 pixels apart change nothing.
void RemoveLine(TQImage& image, int x1, int y1, int x2, int y2);
