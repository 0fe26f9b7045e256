#pragma once
// The J2000 positions of the galaxies UGC 1..12921, built in.

// Degrees; (0, 0) when n is outside 1..12921 or the catalogue has no position for it.
void UgcPosition(int n, double& ra, double& dec);
