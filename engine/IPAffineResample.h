#pragma once
// The bilinear resampling of a plane through an affine map, rows shared among the workers.
#include "core/ImaBW.h"

// target(x, y) := BilinearAt(source, m00 x + m01 y + t0, m10 x + m11 y + t1), bit for bit, four
// pixels at a time where UseSSE() (eight-byte lanes of AVX2 where the processor has them).
void AffineResample(TBWImage& target, const TBWImage& source, double m00, double m01, double t0, double m10,
                    double m11, double t1);
