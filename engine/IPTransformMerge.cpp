/*
 * Combines two images of equal size pixel by pixel, the result replacing the first. Both operands
 * first pass through two steps of their own, each an addition or a multiplication, and then meet
 * in the chosen operation. A colour image is merged plane by plane with the same settings. A
 * separate function brings the background of one image to that of another by adding a constant.
 */
#include "engine/IPTransform.h"

#include "core/ImaColor.h"
#include "core/LibThreads.h"

#include <algorithm>
#include <cmath>

namespace {
double Step(double x, bool add, double value) { return add ? x + value : x * value; }
} // namespace

bool MergeFilterBW(TBWImage& target, const TBWImage& second, int32_t operation, bool add1, bool add2, bool add3,
                   bool add4, double value1, double value2, double value3, double value4) {
    if (!target.SameSize(second) || !target.IsAllocated() || !second.IsAllocated()) return false;
    if (operation < moAdd || operation > moAverage) return false;
    const int width = target.Width(), height = target.Height();
    // The second operand after its two steps, in this order: adding 5 and then multiplying by 2
    // turns 10 into 30. The mean below uses the same values.
    auto q = [&](float v) { return Step(Step(v, add3, value3), add4, value4); };
    double mean = 1;
    if (operation == moMultiply || operation == moDivide) {
        // Row sums added in row order, so the mean does not depend on the threads.
        double sum = 0;
        for (int y = 0; y < height; ++y) {
            const float* row = second.PixelAddr(0, y);
            double rowSum = 0;
            for (int x = 0; x < width; ++x) rowSum += q(row[x]);
            sum += rowSum;
        }
        // Dividing by the operand relative to its mean keeps the overall level: with operands 2
        // and 4 the mean is 3, and p = 30 gives 45 and 22.5.
        mean = sum / (static_cast<double>(width) * height);
        // A zero mean would make products infinite or NaN and quotients zero.
        if (mean == 0) mean = 1;
    }
    ParallelForBands(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* out = target.PixelAddr(0, y);
            const float* in = second.PixelAddr(0, y);
            for (int x = 0; x < width; ++x) {
                const double p = Step(Step(out[x], add1, value1), add2, value2), s = q(in[x]);
                double r = 0;
                switch (operation) {
                case moAdd: r = p + s; break;
                case moSubtract: r = p - s; break;
                case moMultiply: r = p * s / mean; break;
                // A zero divisor counts as 1, so the pixel stays finite.
                case moDivide: r = s == 0 ? mean * p : mean * p / s; break;
                case moMin: r = std::min(p, s); break;
                case moMax: r = std::max(p, s); break;
                case moAbsDifference: r = std::fabs(p - s); break;
                default: r = (p + s) / 2; break;
                }
                out[x] = static_cast<float>(r);
            }
        }
    });
    return true;
}

bool MergeFilter(TQImage& target, const TQImage& second, int32_t operation, bool add1, bool add2, bool add3,
                 bool add4, double value1, double value2, double value3, double value4) {
    if (!target.SameSizeAs(second, false) || operation < moAdd || operation > moAverage) return false;
    auto merge = [&](TBWImage& to, const TBWImage& from) {
        return MergeFilterBW(to, from, operation, add1, add2, add3, add4, value1, value2, value3, value4);
    };
    bool merged = merge(target.Plane1(), second.Plane1());
    if (target.IsColor()) {
        // The call stands before the && so that this plane is merged even if an earlier one
        // failed.
        merged = merge(target.RedPlane(), second.RedPlane()) && merged;
        merged = merge(target.BluePlane(), second.BluePlane()) && merged;
    }
    return merged;
}

void MatchBackground(TQImage& image, TQImage& reference) {
    reference.CalcBackground();
    image.CalcBackground();
    // A reference at 1000 and an image at 1200 give -200.
    image.AddConstant(reference.Background - image.Background);
}
