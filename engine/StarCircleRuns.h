#pragma once
// The pixels of a star box row that lie within a circle. The squared distance of a pixel grows
// with its distance from the centre's column on either side, so those within are one run of
// columns: its ends are estimated and then settled with the very comparison of each pixel, which
// spares the per-pixel test over the rest of the box.
#include <cstdint>

struct TColumnRun {
    int64_t First;
    int64_t Last; // below First for none
};

// The columns of left..right whose squared distance (col - cx)^2 + dy2 is not above reach2.
TColumnRun ColumnsWithin(int64_t left, int64_t right, double cx, double dy2, double reach2);

// The largest squared distance whose square root is at most r (r >= 0): sqrt(s) <= r exactly when
// s <= SquaredReach(r), as the square root rounds correctly and never falls as s grows.
double SquaredReach(double r);
