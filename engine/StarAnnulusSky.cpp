#include "engine/StarAnnulusSky.h"

#include "core/LibFloatArrays.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Standard deviations in the 33 % .. 67 % interval of a normal sample.
constexpr double kSigmasPerThirds = 0.8616;
// Far enough out that the wings stay in (the mode estimate needs their skew), near enough that a
// neighbour's core or a hot pixel goes.
constexpr double kClipSigmas = 5;
} // namespace

double AnnulusSky(std::span<float> samples, int n, double& spread) {
    n = std::clamp(n, 0, static_cast<int>(samples.size()));
    if (n < 10) return MedianSpread(samples, n, spread);
    float* v = samples.data();
    std::sort(v, v + n, [](float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
    // NaN sorts last and stays out.
    int count = n;
    while (count > 0 && std::isnan(v[count - 1])) --count;
    if (count < 10) return MedianSpread(samples, count, spread);
    const double thirds = double{v[2 * count / 3]} - v[count / 3];
    spread = thirds / 2;
    std::vector<double> prefix(static_cast<std::size_t>(count) + 1, 0.0);
    for (int i = 0; i < count; ++i) prefix[static_cast<std::size_t>(i) + 1] = prefix[static_cast<std::size_t>(i)] + v[i];
    const double reach = kClipSigmas * thirds / kSigmasPerThirds;
    int lo = 0, hi = count; // kept: v[lo] .. v[hi - 1]
    for (int pass = 0; pass < 20; ++pass) {
        const double median = 0.5 * (double{v[lo + (hi - lo - 1) / 2]} + v[lo + (hi - lo) / 2]);
        const int newLo = static_cast<int>(std::lower_bound(v, v + count, median - reach) - v);
        const int newHi = static_cast<int>(std::upper_bound(v, v + count, median + reach) - v);
        if ((newLo == lo && newHi == hi) || newHi - newLo < 3) break;
        lo = newLo;
        hi = newHi;
    }
    const double median = 0.5 * (double{v[lo + (hi - lo - 1) / 2]} + v[lo + (hi - lo) / 2]);
    const double mean = (prefix[static_cast<std::size_t>(hi)] - prefix[static_cast<std::size_t>(lo)]) / (hi - lo);
    return 3 * median - 2 * mean;
}
