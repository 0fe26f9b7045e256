#pragma once
// Triangles of stars described by their shape alone: the two shorter sides over the longest,
// which neither a shift, a rotation, a change of scale nor a mirror alters. The image's triangles
// are hashed by shape once; each catalogue triangle then finds the image triangles of its shape in
// one bucket.
#include "engine/PlatePlane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

struct TTriangleCode {
    float U = 0;                  // middle side / longest side, 0.5..1
    float V = 0;                  // shortest side / longest side
    float Longest = 0;            // the longest side
    std::array<int32_t, 3> Star{}; // the corners opposite the longest, middle and shortest side
};

// The code of the triangle of points i, j, k; false when the shape leaves the corners ambiguous
// (two sides within gap of the longest of each other) or the triangle is too thin.
bool MakeTriangleCode(std::span<const TPlanePoint> points, int32_t i, int32_t j, int32_t k, double gap,
                      TTriangleCode& code);

// An image triangle with how far a catalogue triangle's code may lie from its own.
struct TImageTriangle {
    TTriangleCode Code;
    float Tolerance = 0;
};

class TImageTriangles {
public:
    // Every triangle of the first count points with a corner at from or beyond (the triangles of
    // the first from points are another set's) whose longest side lies in shortest..longest; a
    // corner's position error sigma sets each code's tolerance.
    TImageTriangles(std::span<const TPlanePoint> points, int from, int count, double shortest, double longest,
                    double sigma);
    int Count() const { return count_; }
    // The image triangles whose code lies within their tolerance of code and whose longest side
    // lies in shortest..longest.
    template <class Visit>
    void ForEachNear(const TTriangleCode& code, double shortest, double longest, const Visit& visit) const {
        const int bin = Bin(code.U, code.V);
        if (bin < 0) return;
        const auto first = sides_.begin() + starts_[static_cast<std::size_t>(bin)];
        const auto last = sides_.begin() + starts_[static_cast<std::size_t>(bin) + 1];
        for (auto k = std::lower_bound(first, last, static_cast<float>(shortest)); k != last && *k <= longest; ++k) {
            const TImageTriangle& t =
                triangles_[static_cast<std::size_t>(entries_[static_cast<std::size_t>(k - sides_.begin())])];
            if (std::fabs(t.Code.U - code.U) <= t.Tolerance && std::fabs(t.Code.V - code.V) <= t.Tolerance) visit(t);
        }
    }

private:
    static int Bin(double u, double v);
    int count_ = 0;
    std::vector<TImageTriangle> triangles_;
    std::vector<int32_t> starts_;  // per bin, into entries_
    std::vector<int32_t> entries_; // triangle indices, each in every bin its tolerance box touches,
    std::vector<float> sides_;     // by their longest side within a bin, which sides_ holds
};

// The catalogue's triangles of a plane of stars sorted brightest first: for each star in the
// given order, with pairs of the neighbours brightest among those within longest of it, that
// many neighbours at most. A triangle that an earlier star of the order already gave is not given
// again. visit(code, neighbours) returns false to stop; ForEachCatalogTriangle then does.
template <class Visit>
bool ForEachCatalogTriangle(std::span<const TPlanePoint> points, const TPlaneGrid& grid, std::span<const int32_t> order,
                            double shortest, double longest, int neighbours, const Visit& visit) {
    const std::size_t most = static_cast<std::size_t>(std::max(neighbours, 0));
    // Each star's place in the order and, once it is reached, its neighbours.
    std::vector<int32_t> rank(points.size(), -1), nearOf(points.size() * most), nearCount(points.size(), 0);
    for (std::size_t r = 0; r < order.size(); ++r) rank[static_cast<std::size_t>(order[r])] = static_cast<int32_t>(r);
    const auto holds = [&](int32_t star, int32_t i) {
        const auto first = nearOf.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(star) * most);
        return std::find(first, first + nearCount[static_cast<std::size_t>(star)], i) !=
               first + nearCount[static_cast<std::size_t>(star)];
    };
    // The triangle a, b, c came already from b when b came first and a and c are among its neighbours.
    const auto given = [&](int32_t a, int32_t b, int32_t c) {
        return rank[static_cast<std::size_t>(b)] < rank[static_cast<std::size_t>(a)] && holds(b, a) && holds(b, c);
    };
    std::vector<int32_t> near;
    for (const int32_t a : order) {
        // The brightest (first) neighbours, kept in order while the grid is read.
        near.clear();
        grid.ForEachWithin(points[static_cast<std::size_t>(a)], longest, [&](int i) {
            if (i == a || (near.size() == most && (most == 0 || i >= near.back()))) return;
            near.insert(std::upper_bound(near.begin(), near.end(), i), i);
            if (near.size() > most) near.pop_back();
        });
        std::copy(near.begin(), near.end(),
                  nearOf.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(a) * most));
        nearCount[static_cast<std::size_t>(a)] = static_cast<int32_t>(near.size());
        for (std::size_t b = 0; b < near.size(); ++b)
            for (std::size_t c = b + 1; c < near.size(); ++c) {
                // Both within longest of a, but maybe not of each other.
                if (std::norm(points[static_cast<std::size_t>(near[b])] - points[static_cast<std::size_t>(near[c])]) >
                    longest * longest)
                    continue;
                if (given(a, near[b], near[c]) || given(a, near[c], near[b])) continue;
                TTriangleCode code;
                if (!MakeTriangleCode(points, a, near[b], near[c], 0, code)) continue;
                if (code.Longest < shortest || code.Longest > longest) continue;
                if (!visit(code, std::span<const int32_t>(near))) return false;
            }
    }
    return true;
}
