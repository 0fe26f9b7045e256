#pragma once
// The sky of a star's annulus, robust against what lies in it besides sky: neighbours, hot
// pixels and, close to the aperture, the star's own wings.
#include <span>

// Sorts the first n samples; samples farther than 5 sigma (from their 33 % .. 67 % interval)
// from the median of those kept are left out, repeatedly; the sky is then the mode estimate
// 3 median - 2 mean of the kept ones, which the wings' skewed excess moves far less than either.
// On plain sky its noise is some twice the median's. Spread is half the 33 % .. 67 % interval of
// all samples. Below 10 samples: the median.
double AnnulusSky(std::span<float> samples, int n, double& spread);
