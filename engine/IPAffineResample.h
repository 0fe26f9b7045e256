#pragma once
// The bilinear resampling of a plane through an affine map, rows shared among the workers.
#include "core/ImaBW.h"

// target(x, y) := BilinearAt(source, m00 x + m01 y + t0, m10 x + m11 y + t1) to the bit, in tiles
// that keep the source pixels they read in the caches; eight pixels at a time with AVX-512, or four
// with AVX2, where the processor has it and UseSSE() allows it.
void AffineResample(TBWImage& target, const TBWImage& source, double m00, double m01, double t0, double m10,
                    double m11, double t1);
