#include "engine/ChartMatch.h"

#include "core/LibNumeric.h"
#include "engine/StarList.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The permutations of a sorted triple (a, b, c), in the order NextTriangle walks them.
constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

void Apply(const TAffineMap& m, double x, double y, double& u, double& v) {
    u = m.A * x + m.B * y + m.C;
    v = m.D * x + m.E * y + m.F;
}

bool RatioWithin(double numerator, double denominator) {
    if (denominator == 0) return false;
    const double r = numerator / denominator;
    return r >= 0.4 && r <= 2.5;
}

// A plausible chart map: nearly a similarity (possibly mirrored), axes of like scale and near
// right angles.
bool PlausibleChartMap(const TAffineMap& m) {
    const double de = m.D * m.E;
    if (std::fabs(de) > 0.1) {
        const double r = -(m.A * m.B) / de;
        if (r < 0.8 || r > 1.25) return false;
    }
    if (!RatioWithin(std::hypot(m.A, m.D), std::hypot(m.B, m.E))) return false;
    if (!RatioWithin(std::hypot(m.A + m.B, m.D + m.E), std::hypot(m.A - m.B, m.D - m.E))) return false;
    double between = std::fabs(std::atan2(m.A, m.D) - std::atan2(m.B, m.E));
    if (between > std::numbers::pi) between = 2 * std::numbers::pi - between;
    return std::sin(between) >= 0.9;
}

// The chart star the mapped image star falls on, or -1; distance to it.
int ChartStarAt(const TStarList& chart, const TAffineMap& m, const TStarItem& s, int tolerance, double& distance) {
    double u = 0, v = 0;
    Apply(m, s.Xc, s.Yc, u, v);
    const int found = chart.FindNear(static_cast<int32_t>(SafeRound(u)), static_cast<int32_t>(SafeRound(v)), tolerance);
    if (found >= 0) distance = std::hypot(chart[found].X - u, chart[found].Y - v);
    return found;
}
} // namespace

bool AffineFromThreePoints(const double (&x)[3], const double (&y)[3], const double (&u)[3], const double (&v)[3],
                           TAffineMap& m) {
    const double x1 = x[1] - x[0], y1 = y[1] - y[0], x2 = x[2] - x[0], y2 = y[2] - y[0];
    const double det = x1 * y2 - x2 * y1;
    const double extent = std::max({x1 * x1 + y1 * y1, x2 * x2 + y2 * y2});
    if (!(std::fabs(det) > 1e-12 * extent)) return false;
    const double u1 = u[1] - u[0], u2 = u[2] - u[0], v1 = v[1] - v[0], v2 = v[2] - v[0];
    m.A = (u1 * y2 - u2 * y1) / det;
    m.B = (x1 * u2 - x2 * u1) / det;
    m.D = (v1 * y2 - v2 * y1) / det;
    m.E = (x1 * v2 - x2 * v1) / det;
    m.C = u[0] - m.A * x[0] - m.B * y[0];
    m.F = v[0] - m.D * x[0] - m.E * y[0];
    return true;
}

void NextTriangle(int count, int& i, int& j, int& k) {
    if (count < 3) {
        i = j = k = 0;
        return;
    }
    if (i == 0 && j == 0 && k == 0) {
        i = 0, j = 1, k = 2;
        return;
    }
    int sorted[3] = {i, j, k};
    std::sort(std::begin(sorted), std::end(sorted));
    int order = 0;
    while (order < 6 && !(sorted[kOrders[order][0]] == i && sorted[kOrders[order][1]] == j &&
                          sorted[kOrders[order][2]] == k))
        ++order;
    if (order < 5) {
        ++order;
    } else {
        // The next combination a < b < c in lexicographic order.
        int a = sorted[0], b = sorted[1], c = sorted[2];
        if (c + 1 < count) {
            ++c;
        } else if (b + 2 < count) {
            ++b;
            c = b + 1;
        } else if (a + 3 < count) {
            ++a;
            b = a + 1;
            c = a + 2;
        } else {
            i = j = k = 0;
            return;
        }
        sorted[0] = a, sorted[1] = b, sorted[2] = c;
        order = 0;
    }
    i = sorted[kOrders[order][0]];
    j = sorted[kOrders[order][1]];
    k = sorted[kOrders[order][2]];
}

bool AutoMatchChartStars(TStarList& image, const TStarList& chart, int tolerance) {
    const int n = image.Count();
    if (n <= 4) return false;
    for (int s = 0; s < n; ++s) image[s].FlagA = image[s].FlagP = false;

    const int m = n / 5 > 1 ? n / 5 + 3 : 5;
    double best = m - 0.5;
    bool found = false;
    TAffineMap bestMap;
    const int corners = std::min(10, n);
    const int chartCount = std::min(3 * corners, chart.Count());
    for (int s = 0; s + 2 < corners; ++s) {
        const double x[3] = {image[s].Xc, image[s + 1].Xc, image[s + 2].Xc};
        const double y[3] = {image[s].Yc, image[s + 1].Yc, image[s + 2].Yc};
        int a = 0, b = 0, c = 0;
        for (NextTriangle(chartCount, a, b, c); a + b + c > 0; NextTriangle(chartCount, a, b, c)) {
            const double u[3] = {double(chart[a].X), double(chart[b].X), double(chart[c].X)};
            const double v[3] = {double(chart[a].Y), double(chart[b].Y), double(chart[c].Y)};
            TAffineMap map;
            if (!AffineFromThreePoints(x, y, u, v, map) || !PlausibleChartMap(map)) continue;
            int hits = 0;
            double distances = 0;
            for (int t = 0; t < n; ++t) {
                if (hits + (n - t) <= best) break;
                double d = 0;
                if (ChartStarAt(chart, map, image[t], tolerance, d) < 0) continue;
                ++hits;
                distances += d;
            }
            const double score = hits - 0.001 * distances;
            if (score > best) {
                best = score;
                bestMap = map;
                found = true;
            }
        }
    }
    if (!found) return false;
    image.A = bestMap.A, image.B = bestMap.B, image.C = bestMap.C;
    image.D = bestMap.D, image.E = bestMap.E, image.F = bestMap.F;
    for (int t = 0; t < n; ++t) {
        double d = 0;
        const int hit = ChartStarAt(chart, bestMap, image[t], tolerance, d);
        if (hit < 0) continue;
        TStarItem& s = image[t];
        s.Ra = chart[hit].Ra;
        s.Dec = chart[hit].Dec;
        s.Mag = chart[hit].Mag;
        s.HasCoords = s.HasMag = s.FlagA = s.FlagP = true;
    }
    return true;
}
