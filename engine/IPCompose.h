#pragma once
// Putting one image into another: the pasted pixels land at an offset, only inside a target
// rectangle, mixed by the pasted image's own selection, and the result is then limited to the
// target's selection against the copy taken before.
class TBWImage;
class TQImage;

// Source pixel (i, j) goes to target (dx + i, dy + j) when that lies within left..right and
// bottom..top (and within the target). A source with a selection mixes m * source + (1 - m) *
// target there. Finally the target is blended with the backup through the target's selection.
void PasteImageBW(TBWImage& target, const TBWImage& backup, const TBWImage& source, int dx, int dy, int left,
                  int bottom, int right, int top);
// PasteImageBW on plane 1 and, for a colour target, on planes 2 and 3; a monochrome source gives
// its one plane to all three.
void PasteImage(TQImage& target, const TQImage& backup, const TQImage& source, int dx, int dy, int left,
                int bottom, int right, int top);
