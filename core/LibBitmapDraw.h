#pragma once
// Copying one bitmap onto another, as a canvas draws a picture: positions count from the top-left
// corner whatever the rows' order in memory, and 24- and 32-bit pixels convert on the way.
class TBitmap;

// The part of source that falls inside target, with the source's top-left corner at (x, y) of the
// target; a 32-bit target drawn from a 24-bit source gets 0 in the fourth byte.
void DrawBitmap(TBitmap& target, int x, int y, const TBitmap& source);
