#include "core/ImaGridFit.h"

#include "core/ImaColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kGrid = 11;

// The solution of 3 x 3 normal equations by Gaussian elimination with pivoting; false when singular.
bool SolveNormal(std::array<std::array<double, 4>, 3> a, double out[3]) {
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (!(std::fabs(a[pivot][c]) > 0)) return false;
        std::swap(a[c], a[pivot]);
        for (int r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int c = 0; c < 3; ++c) out[c] = a[c][3] / a[c][c];
    return true;
}

struct TSample {
    double Dx, Dy, Xi, Eta;
};

} // namespace

bool FitGridSolution(int width, int height, const TPixelSky& sky, double found[8], double& worstMiss) {
    if (width < 1 || height < 1) return false;
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    double ra0 = 0, dec0 = 0;
    if (!sky(cx, cy, ra0, dec0)) return false;
    // In pixels about the centre, which keeps the normal equations well conditioned.
    std::array<std::array<double, 4>, 3> forXi{}, forEta{};
    std::vector<TSample> samples;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) {
            const double dx = (width - 1) * (i / (kGrid - 1.0) - 0.5), dy = (height - 1) * (j / (kGrid - 1.0) - 0.5);
            double ra = 0, dec = 0, xi = 0, eta = 0;
            if (!sky(cx + dx, cy + dy, ra, dec)) continue;
            SkyToGnomonic(xi, eta, ra, dec, ra0, dec0);
            samples.push_back({dx, dy, xi, eta});
            const double basis[3] = {dx, dy, 1};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) forXi[r][c] += basis[r] * basis[c];
                forXi[r][3] += basis[r] * xi;
                forEta[r][3] += basis[r] * eta;
            }
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) forEta[r][c] = forXi[r][c];
    double abc[3], def[3];
    if (samples.size() < 3 || !SolveNormal(forXi, abc) || !SolveNormal(forEta, def)) return false;
    const double fit[8] = {ra0, dec0, abc[0], abc[1], abc[2] - abc[0] * cx - abc[1] * cy,
                           def[0], def[1], def[2] - def[0] * cx - def[1] * cy};
    std::copy(fit, fit + 8, found);
    worstMiss = 0;
    for (const TSample& t : samples)
        worstMiss = std::max(worstMiss, std::hypot(abc[0] * t.Dx + abc[1] * t.Dy + abc[2] - t.Xi,
                                                   def[0] * t.Dx + def[1] * t.Dy + def[2] - t.Eta));
    return true;
}
