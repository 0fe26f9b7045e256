#include "engine/PlateTriangles.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kBin = 0.01;
constexpr int kBinsU = 51; // U in 0.5..1
constexpr int kBinsV = 101;
constexpr double kThinnest = 0.1;             // shortest side / longest side
constexpr double kLeastTolerance = 0.004, kMostTolerance = 0.02;
} // namespace

bool MakeTriangleCode(std::span<const TPlanePoint> points, int32_t i, int32_t j, int32_t k, double gap,
                      TTriangleCode& code) {
    const TPlanePoint pi = points[static_cast<std::size_t>(i)], pj = points[static_cast<std::size_t>(j)],
                      pk = points[static_cast<std::size_t>(k)];
    // Each side with the corner it faces.
    // Squared sides, each with the corner it faces, longest first.
    std::array<std::pair<double, int32_t>, 3> sides{{{std::norm(pj - pk), i}, {std::norm(pi - pk), j}, {std::norm(pi - pj), k}}};
    if (sides[0].first < sides[1].first) std::swap(sides[0], sides[1]);
    if (sides[1].first < sides[2].first) std::swap(sides[1], sides[2]);
    if (sides[0].first < sides[1].first) std::swap(sides[0], sides[1]);
    if (sides[0].first <= 0) return false;
    const double a = std::sqrt(sides[0].first);
    const double u = std::sqrt(sides[1].first) / a, v = std::sqrt(sides[2].first) / a;
    if (v < kThinnest || 1 - u < gap || u - v < gap) return false;
    code.U = static_cast<float>(u);
    code.V = static_cast<float>(v);
    code.Longest = static_cast<float>(a);
    code.Star = {sides[0].second, sides[1].second, sides[2].second};
    return true;
}

int TImageTriangles::Bin(double u, double v) {
    const int bu = static_cast<int>(std::floor((u - 0.5) / kBin)), bv = static_cast<int>(std::floor(v / kBin));
    if (bu < 0 || bu >= kBinsU || bv < 0 || bv >= kBinsV) return -1;
    return bu * kBinsV + bv;
}

TImageTriangles::TImageTriangles(std::span<const TPlanePoint> points, int from, int count, double shortest,
                                 double longest, double sigma) {
    const int n = std::min(count, static_cast<int>(points.size()));
    for (int k = std::max(from, 2); k < n; ++k)
        for (int j = 1; j < k; ++j)
            for (int i = 0; i < j; ++i) {
                TImageTriangle t;
                // The code moves by about sigma / longest side per unit of corner error.
                TTriangleCode code;
                if (!MakeTriangleCode(points, i, j, k, 0, code)) continue;
                if (code.Longest < shortest || code.Longest > longest) continue;
                const double tolerance = std::clamp(3 * sigma / code.Longest, kLeastTolerance, kMostTolerance);
                if (!MakeTriangleCode(points, i, j, k, tolerance, t.Code)) continue;
                t.Tolerance = static_cast<float>(tolerance);
                triangles_.push_back(t);
            }
    count_ = static_cast<int>(triangles_.size());
    std::vector<std::vector<int32_t>> bins(static_cast<std::size_t>(kBinsU * kBinsV));
    for (std::size_t t = 0; t < triangles_.size(); ++t) {
        const TImageTriangle& tri = triangles_[t];
        const double tol = tri.Tolerance;
        const int u0 = static_cast<int>(std::floor((tri.Code.U - tol - 0.5) / kBin));
        const int u1 = static_cast<int>(std::floor((tri.Code.U + tol - 0.5) / kBin));
        const int v0 = static_cast<int>(std::floor((tri.Code.V - tol) / kBin));
        const int v1 = static_cast<int>(std::floor((tri.Code.V + tol) / kBin));
        for (int bu = std::max(u0, 0); bu <= std::min(u1, kBinsU - 1); ++bu)
            for (int bv = std::max(v0, 0); bv <= std::min(v1, kBinsV - 1); ++bv)
                bins[static_cast<std::size_t>(bu * kBinsV + bv)].push_back(static_cast<int32_t>(t));
    }
    starts_.assign(bins.size() + 1, 0);
    for (std::size_t b = 0; b < bins.size(); ++b) {
        std::sort(bins[b].begin(), bins[b].end(), [&](int32_t x, int32_t y) {
            return triangles_[static_cast<std::size_t>(x)].Code.Longest < triangles_[static_cast<std::size_t>(y)].Code.Longest;
        });
        starts_[b + 1] = starts_[b] + static_cast<int32_t>(bins[b].size());
        entries_.insert(entries_.end(), bins[b].begin(), bins[b].end());
        for (const int32_t t : bins[b]) sides_.push_back(triangles_[static_cast<std::size_t>(t)].Code.Longest);
    }
}
