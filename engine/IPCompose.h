#pragma once
// Putting one image into another: the pasted pixels land at an offset, only inside a target
// rectangle, mixed by the pasted image's own selection, and the result is then limited to the
// target's selection against the copy taken before.
class TBWImage;
class TQImage;
class TQMask;

// Source pixel (i, j) goes to target (dx + i, dy + j) when that lies within left..right and
// bottom..top (and within the target). A source with a selection mixes m * source + (1 - m) *
// target there. Finally the target is blended with the backup through the target's selection.
void PasteImageBW(TBWImage& target, const TBWImage& backup, const TBWImage& source, int dx, int dy, int left,
                  int bottom, int right, int top);
// PasteImageBW on plane 1 and, for a colour target, on planes 2 and 3; a monochrome source gives
// its one plane to all three.
void PasteImage(TQImage& target, const TQImage& backup, const TQImage& source, int dx, int dy, int left,
                int bottom, int right, int top);

// The position of the largest luminance, the first one met scanning rows from 0 upward and
// columns left to right. False, with x and y untouched, when no pixel exceeds -1e35.
bool FindBrightestPixel(const TQImage& image, int& x, int& y);
bool FindBrightestPixelBW(const TBWImage& plane, int& x, int& y);

// Rebuilds the target from the backup (the target's copy from before) with the source placed with
// its lower-left corner at (x, y). Inside the source's footprint c is the source value (mode 0),
// source + backup (mode 1) or backup - source (mode 2); a mask (source coordinates) mixes c with the
// backup by its opacity, and an opacity below 1 mixes again. Nothing unless target and backup have
// the same size.
void PasteIntoBW(TBWImage& target, const TBWImage& backup, const TBWImage& source, int mode, float opacity,
                 int x, int y, const TQMask* mask = nullptr);
// PasteIntoBW per plane, with the source's selection when it has one.
void PasteInto(TQImage& target, const TQImage& backup, const TQImage& source, int mode, float opacity, int x,
               int y);

// n values of a row from column x0 on; rows and columns beyond the edges are mirrored into the plane.
void ReadRowMirrored(const TBWImage& plane, int x0, int row, float* out, int n);
// Median of the size x size square about (X, Y) (size made odd, at most 99; 1 gives the pixel).
float LocalMedianSquare(const TBWImage& plane, int X, int Y, int size);
// Median of the disc of diameter size about (X, Y), its rows as in DiscHalfWidth.
float LocalMedianCircle(const TBWImage& plane, int X, int Y, int size);
// The odd window size of the local medians: size with its lowest bit set, within 1..99.
int OddWindowSize(int size);
// Half width of row offset dy of the disc of radius h.
int DiscHalfWidth(int h, int dy);
// Noise about (X, Y): median of 147 absolute differences of neighbouring pixels at random offsets in
// the ring innerRadius..innerRadius + ringWidth. The draws restart from the same seed at every call.
float NoiseFromPixelPairs(const TBWImage& plane, int X, int Y, int ringWidth, int innerRadius);
