#include "engine/PlateFit.h"

#include "core/LibNumeric.h"
#include "engine/LibLinearSystem.h"
#include "engine/StarList.h"

#include <algorithm>
#include <array>
#include <numbers>

namespace {

// The pixel positions of the reference stars span a plane: the second pivot of their scatter
// matrix is not below 1e-12 of its first. A merely rounded zero pivot would let the solver through
// with wild constants.
bool SpanPlane(const TStarList& stars) {
    double n = 0, sx = 0, sy = 0;
    for (int i = 0; i < stars.Count(); ++i) {
        if (!stars[i].FlagA) continue;
        n += 1;
        sx += stars[i].Xc;
        sy += stars[i].Yc;
    }
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0, syy = 0;
    for (int i = 0; i < stars.Count(); ++i) {
        if (!stars[i].FlagA) continue;
        const double dx = stars[i].Xc - mx, dy = stars[i].Yc - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    const double first = std::max(sxx, syy);
    return first > 0 && (sxx * syy - sxy * sxy) / first > 1e-12 * first;
}

// One least-squares pass about the tangent point (ra0, dec0), radians.
bool FitPass(const TStarList& stars, double ra0, double dec0, TPlateSolution& solution) {
    std::array<double, 9> m{};  // normal matrix of (x, y, 1)
    std::array<double, 6> r{};  // right-hand sides for xi and eta
    for (int i = 0; i < stars.Count(); ++i) {
        const TStarItem& s = stars[i];
        if (!s.FlagA) continue;
        double xi = 0, eta = 0;
        SkyToStandard(s.Ra * kDegree, s.Dec * kDegree, ra0, dec0, xi, eta);
        const double v[3] = {s.Xc, s.Yc, 1};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) m[static_cast<std::size_t>(3 * row + col)] += v[row] * v[col];
            r[static_cast<std::size_t>(2 * row)] += v[row] * xi;
            r[static_cast<std::size_t>(2 * row + 1)] += v[row] * eta;
        }
    }
    if (!SolveLinearSystem(m, 3, r, 2)) return false;
    solution[0] = ra0;
    solution[1] = dec0;
    for (int k = 0; k < 3; ++k) {
        solution[2 + k] = r[static_cast<std::size_t>(2 * k)];
        solution[5 + k] = r[static_cast<std::size_t>(2 * k + 1)];
    }
    return true;
}
} // namespace

bool FitPlateSolution(const TStarList& stars, TPlateSolution& solution, double centreX, double centreY) {
    std::fill(std::begin(solution), std::end(solution), 0.0);
    if (stars.CountAstrometric() <= 2 || !SpanPlane(stars)) return false;
    int first = 0;
    while (!stars[first].FlagA) ++first;
    double ra0 = stars[first].Ra * kDegree, dec0 = stars[first].Dec * kDegree;
    for (int pass = 0; pass < 2; ++pass) {
        if (!FitPass(stars, ra0, dec0, solution)) return false;
        PlateToSky(solution, centreX, centreY, ra0, dec0);
        ra0 *= kDegree;
        dec0 *= kDegree;
    }
    return true;
}
