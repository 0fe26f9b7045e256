#pragma once
// Linear systems of the star routines: the magnitude-scale fit and the plate fit.
#include <span>

// Gauss-Jordan elimination with full pivoting, in place. matrix is n x n and rhs n x m, both
// row-major. On success the solutions replace rhs and the inverse replaces matrix. False for a
// singular matrix (a zero pivot, or no usable pivot left) or spans too short; the contents are
// then undefined.
bool SolveLinearSystem(std::span<double> matrix, int n, std::span<double> rhs, int m);
