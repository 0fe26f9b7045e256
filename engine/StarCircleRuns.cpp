#include "engine/StarCircleRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The column floor(c) (ceil(c) when up) held in lo..hi; NaN gives lo.
int64_t ColumnIn(double c, int64_t lo, int64_t hi, bool up) {
    if (!(c >= static_cast<double>(lo))) return lo;
    if (!(c <= static_cast<double>(hi))) return hi;
    const auto t = static_cast<int64_t>(c);
    if (up) return t + (static_cast<double>(t) < c);
    return t - (static_cast<double>(t) > c);
}
} // namespace

TColumnRun ColumnsWithin(int64_t left, int64_t right, double cx, double dy2, double reach2) {
    auto inside = [&](int64_t col) {
        const double dx = col - cx;
        return !(dx * dx + dy2 > reach2);
    };
    // The box's nearest columns to the centre have the smallest distance: without them there is none.
    int64_t seed = ColumnIn(cx, left, right, false);
    if (!inside(seed)) {
        if (++seed > right) return {seed, right};
        if (!inside(seed)) return {seed + 1, seed};
    }
    const double half = std::sqrt(std::max(0.0, reach2 - dy2));
    int64_t last = ColumnIn(cx + half, seed, right, false);
    if (inside(last)) {
        while (last < right && inside(last + 1)) ++last;
    } else {
        while (!inside(last)) --last;
    }
    int64_t first = ColumnIn(cx - half, left, seed, true);
    if (inside(first)) {
        while (first > left && inside(first - 1)) --first;
    } else {
        while (!inside(first)) ++first;
    }
    return {first, last};
}

double SquaredReach(double r) {
    constexpr double kUp = std::numeric_limits<double>::infinity();
    // No distance is within a negative or NaN radius; every one within an infinite one.
    if (!(r >= 0)) return -1;
    if (r == kUp) return kUp;
    double s = r * r;
    while (s > 0 && std::sqrt(s) > r) s = std::nextafter(s, 0.0);
    while (std::sqrt(std::nextafter(s, kUp)) <= r) s = std::nextafter(s, kUp);
    return s;
}
