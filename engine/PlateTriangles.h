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
    // Every triangle of the first count points whose longest side lies in shortest..longest; a
    // corner's position error sigma sets each code's tolerance.
    TImageTriangles(std::span<const TPlanePoint> points, int count, double shortest, double longest, double sigma);
    int Count() const { return count_; }
    // The image triangles whose code lies within their tolerance of code.
    template <class Visit> void ForEachNear(const TTriangleCode& code, const Visit& visit) const {
        const int bin = Bin(code.U, code.V);
        if (bin < 0) return;
        for (int32_t k = starts_[static_cast<std::size_t>(bin)]; k < starts_[static_cast<std::size_t>(bin) + 1]; ++k) {
            const TImageTriangle& t = triangles_[static_cast<std::size_t>(entries_[static_cast<std::size_t>(k)])];
            if (std::fabs(t.Code.U - code.U) <= t.Tolerance && std::fabs(t.Code.V - code.V) <= t.Tolerance) visit(t);
        }
    }

private:
    static int Bin(double u, double v);
    int count_ = 0;
    std::vector<TImageTriangle> triangles_;
    std::vector<int32_t> starts_;  // per bin, into entries_
    std::vector<int32_t> entries_; // triangle indices, each in every bin its tolerance box touches
};

// The catalogue's triangles of a plane of stars sorted brightest first: for each star in the
// given order, with pairs of the neighbours brightest among those within longest of it, that
// many neighbours at most. visit(code, neighbours) returns false to stop; ForEachCatalogTriangle
// then does.
template <class Visit>
bool ForEachCatalogTriangle(std::span<const TPlanePoint> points, const TPlaneGrid& grid, std::span<const int32_t> order,
                            double shortest, double longest, int neighbours, const Visit& visit) {
    std::vector<int32_t> near;
    for (const int32_t a : order) {
        near.clear();
        grid.ForEachWithin(points[static_cast<std::size_t>(a)], longest, [&](int i) {
            if (i != a) near.push_back(i);
        });
        if (near.size() > static_cast<std::size_t>(neighbours)) {
            std::nth_element(near.begin(), near.begin() + neighbours, near.end());
            near.resize(static_cast<std::size_t>(neighbours));
        }
        for (std::size_t b = 0; b < near.size(); ++b)
            for (std::size_t c = b + 1; c < near.size(); ++c) {
                TTriangleCode code;
                if (!MakeTriangleCode(points, a, near[b], near[c], 0, code)) continue;
                if (code.Longest < shortest || code.Longest > longest) continue;
                if (!visit(code, std::span<const int32_t>(near))) return false;
            }
    }
    return true;
}
