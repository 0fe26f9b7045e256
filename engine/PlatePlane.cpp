#include "engine/PlatePlane.h"

#include "engine/LibLinearSystem.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
// Cells of a grid side: enough for the points, never so many that a sparse set costs memory.
constexpr int kMostCellsPerSide = 512;
} // namespace

TPlanePoint TPlaneAffine::Unmap(TPlanePoint w) const {
    const double det = Determinant();
    if (det == 0) return w;
    const double x = w.real() - C, y = w.imag() - F;
    return {(E * x - B * y) / det, (A * y - D * x) / det};
}

double TPlaneAffine::Scale() const { return std::sqrt(std::fabs(Determinant())); }

double TPlaneAffine::Rotation() const {
    // The rotating part of the map; for a mirrored map, of the map after the mirror.
    return Determinant() >= 0 ? std::atan2(D - B, A + E) : std::atan2(D + B, A - E);
}

bool FitPlaneSimilarity(std::span<const TPlanePoint> from, std::span<const TPlanePoint> to, bool mirrored,
                        TPlaneAffine& map, double& rms) {
    const std::size_t n = std::min(from.size(), to.size());
    if (n < 2) return false;
    TPlanePoint zMean = 0, wMean = 0;
    for (std::size_t i = 0; i < n; ++i) {
        zMean += mirrored ? std::conj(from[i]) : from[i];
        wMean += to[i];
    }
    zMean /= static_cast<double>(n);
    wMean /= static_cast<double>(n);
    TPlanePoint cross = 0;
    double norm = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TPlanePoint z = (mirrored ? std::conj(from[i]) : from[i]) - zMean;
        cross += (to[i] - wMean) * std::conj(z);
        norm += std::norm(z);
    }
    if (norm <= 0) return false;
    const TPlanePoint a = cross / norm, b = wMean - a * zMean;
    // w = a z + b, or a conj(z) + b, as an affine map of (x, y).
    const double s = mirrored ? -1 : 1;
    map = {a.real(), -s * a.imag(), b.real(), a.imag(), s * a.real(), b.imag()};
    rms = PlaneResidualRms(from.first(n), to.first(n), map);
    return true;
}

bool FitPlaneAffine(std::span<const TPlanePoint> from, std::span<const TPlanePoint> to, TPlaneAffine& map) {
    const std::size_t n = std::min(from.size(), to.size());
    if (n < 3) return false;
    // About the mean of the points, so the sums stay well conditioned.
    TPlanePoint zMean = 0;
    for (std::size_t i = 0; i < n; ++i) zMean += from[i];
    zMean /= static_cast<double>(n);
    std::array<double, 9> normal{};
    std::array<double, 6> rhs{};
    for (std::size_t i = 0; i < n; ++i) {
        const TPlanePoint z = from[i] - zMean;
        const std::array<double, 3> v{z.real(), z.imag(), 1};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) normal[static_cast<std::size_t>(3 * r + c)] += v[r] * v[c];
            rhs[static_cast<std::size_t>(2 * r)] += v[r] * to[i].real();
            rhs[static_cast<std::size_t>(2 * r + 1)] += v[r] * to[i].imag();
        }
    }
    if (!SolveLinearSystem(normal, 3, rhs, 2)) return false;
    const double a = rhs[0], b = rhs[2], c = rhs[4], d = rhs[1], e = rhs[3], f = rhs[5];
    map = {a, b, c - a * zMean.real() - b * zMean.imag(), d, e, f - d * zMean.real() - e * zMean.imag()};
    return map.Determinant() != 0;
}

double PlaneResidualRms(std::span<const TPlanePoint> from, std::span<const TPlanePoint> to, const TPlaneAffine& map) {
    const std::size_t n = std::min(from.size(), to.size());
    if (n == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += std::norm(map.Map(from[i]) - to[i]);
    return std::sqrt(sum / static_cast<double>(n));
}

TPlaneGrid::TPlaneGrid(std::span<const TPlanePoint> points, double cell) : points_(points), cell_(cell) {
    double right = 0, top = 0;
    if (!points.empty()) {
        left_ = right = points[0].real();
        bottom_ = top = points[0].imag();
    }
    for (const TPlanePoint& p : points) {
        left_ = std::min(left_, p.real());
        right = std::max(right, p.real());
        bottom_ = std::min(bottom_, p.imag());
        top = std::max(top, p.imag());
    }
    cell_ = std::max({cell, (right - left_) / kMostCellsPerSide, (top - bottom_) / kMostCellsPerSide, 1e-9});
    columns_ = static_cast<int>((right - left_) / cell_) + 1;
    rows_ = static_cast<int>((top - bottom_) / cell_) + 1;
    const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    starts_.assign(cells + 1, 0);
    std::vector<std::size_t> home(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        home[i] = static_cast<std::size_t>(CellY(points[i].imag())) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(CellX(points[i].real()));
        ++starts_[home[i] + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
    order_.resize(points.size());
    std::vector<int32_t> fill(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < points.size(); ++i)
        order_[static_cast<std::size_t>(fill[home[i]]++)] = static_cast<int32_t>(i);
}

int TPlaneGrid::CellX(double x) const {
    return std::clamp(static_cast<int>(std::floor((x - left_) / cell_)), 0, columns_ - 1);
}
int TPlaneGrid::CellY(double y) const {
    return std::clamp(static_cast<int>(std::floor((y - bottom_) / cell_)), 0, rows_ - 1);
}

int TPlaneGrid::Nearest(TPlanePoint p, double radius, int limit, const std::vector<uint8_t>* taken) const {
    int best = -1;
    double bestDistance = radius * radius;
    ForEachWithin(p, radius, [&](int i) {
        if (i >= limit || (taken && (*taken)[static_cast<std::size_t>(i)])) return;
        const double d = std::norm(points_[static_cast<std::size_t>(i)] - p);
        if (best < 0 || d < bestDistance || (d == bestDistance && i < best)) {
            bestDistance = d;
            best = i;
        }
    });
    return best;
}
