#pragma once
// The flat geometry of plate solving: points of a tangent plane as complex numbers, the affine map
// between the image and the plane with its least-squares fits, and a grid that finds the nearest
// point of a set.
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

using TPlanePoint = std::complex<double>;

// w = (A x + B y + C) + i (D x + E y + F) for z = x + i y.
struct TPlaneAffine {
    double A = 1, B = 0, C = 0, D = 0, E = 1, F = 0;
    TPlanePoint Map(TPlanePoint z) const {
        return {A * z.real() + B * z.imag() + C, D * z.real() + E * z.imag() + F};
    }
    // The point that maps to w; w itself for a singular map.
    TPlanePoint Unmap(TPlanePoint w) const;
    double Determinant() const { return A * E - B * D; }
    // The mean linear scale and the rotation (radians) of a map near a similarity.
    double Scale() const;
    double Rotation() const;
};

// The similarity w = a z + b (mirrored: w = a conj(z) + b) that fits the pairs best, and its rms
// residual; false for fewer than two distinct points.
bool FitPlaneSimilarity(std::span<const TPlanePoint> from, std::span<const TPlanePoint> to, bool mirrored,
                        TPlaneAffine& map, double& rms);
// The general affine map by least squares; false for fewer than three points in general position.
bool FitPlaneAffine(std::span<const TPlanePoint> from, std::span<const TPlanePoint> to, TPlaneAffine& map);
// Root mean square of |map(from) - to|.
double PlaneResidualRms(std::span<const TPlanePoint> from, std::span<const TPlanePoint> to, const TPlaneAffine& map);

// A bucket grid over a fixed set of points; the cell is the largest radius asked for.
class TPlaneGrid {
public:
    TPlaneGrid(std::span<const TPlanePoint> points, double cell);
    // The nearest point within radius whose index is below limit and not taken; -1 for none.
    int Nearest(TPlanePoint p, double radius, int limit, const std::vector<uint8_t>* taken = nullptr) const;
    // Calls visit(index) for every point within radius of p (radius any size).
    template <class Visit> void ForEachWithin(TPlanePoint p, double radius, const Visit& visit) const {
        const double limit = radius * radius;
        const int x0 = CellX(p.real() - radius), x1 = CellX(p.real() + radius);
        const int y0 = CellY(p.imag() - radius), y1 = CellY(p.imag() + radius);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx) {
                const std::size_t c = static_cast<std::size_t>(cy) * static_cast<std::size_t>(columns_) +
                                      static_cast<std::size_t>(cx);
                for (int32_t k = starts_[c]; k < starts_[c + 1]; ++k) {
                    const int i = order_[static_cast<std::size_t>(k)];
                    if (std::norm(points_[static_cast<std::size_t>(i)] - p) <= limit) visit(i);
                }
            }
    }

private:
    int CellX(double x) const;
    int CellY(double y) const;
    std::span<const TPlanePoint> points_;
    double cell_, left_ = 0, bottom_ = 0;
    int columns_ = 1, rows_ = 1;
    std::vector<int32_t> starts_;
    std::vector<int32_t> order_;
};
