#include "engine/LibLinearSystem.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

bool SolveLinearSystem(std::span<double> matrix, int n, std::span<double> rhs, int m) {
    if (n < 1 || m < 0) return false;
    const std::size_t un = static_cast<std::size_t>(n);
    const std::size_t um = static_cast<std::size_t>(m);
    if (matrix.size() < un * un || rhs.size() < un * um) return false;
    auto a = [&](std::size_t r, std::size_t c) -> double& { return matrix[r * un + c]; };
    auto b = [&](std::size_t r, std::size_t c) -> double& { return rhs[r * um + c]; };

    std::vector<std::size_t> rowOf(un), colOf(un);
    std::vector<int> used(un, 0);
    for (std::size_t i = 0; i < un; ++i) {
        double big = 0;
        std::size_t pivotRow = un, pivotCol = un;
        for (std::size_t j = 0; j < un; ++j) {
            if (used[j]) continue;
            for (std::size_t k = 0; k < un; ++k) {
                if (used[k]) continue;
                if (std::fabs(a(j, k)) >= big) {
                    big = std::fabs(a(j, k));
                    pivotRow = j;
                    pivotCol = k;
                }
            }
        }
        // Only values that do not compare (NaN) leave no candidate at all.
        if (pivotCol == un) return false;
        used[pivotCol] = 1;
        if (pivotRow != pivotCol) {
            for (std::size_t c = 0; c < un; ++c) std::swap(a(pivotRow, c), a(pivotCol, c));
            for (std::size_t c = 0; c < um; ++c) std::swap(b(pivotRow, c), b(pivotCol, c));
        }
        rowOf[i] = pivotRow;
        colOf[i] = pivotCol;
        if (a(pivotCol, pivotCol) == 0) return false;
        const double inverse = 1 / a(pivotCol, pivotCol);
        a(pivotCol, pivotCol) = 1;
        for (std::size_t c = 0; c < un; ++c) a(pivotCol, c) *= inverse;
        for (std::size_t c = 0; c < um; ++c) b(pivotCol, c) *= inverse;
        for (std::size_t r = 0; r < un; ++r) {
            if (r == pivotCol) continue;
            const double factor = a(r, pivotCol);
            a(r, pivotCol) = 0;
            for (std::size_t c = 0; c < un; ++c) a(r, c) -= a(pivotCol, c) * factor;
            for (std::size_t c = 0; c < um; ++c) b(r, c) -= b(pivotCol, c) * factor;
        }
    }
    for (std::size_t l = un; l-- > 0;) {
        if (rowOf[l] == colOf[l]) continue;
        for (std::size_t r = 0; r < un; ++r) std::swap(a(r, rowOf[l]), a(r, colOf[l]));
    }
    return true;
}
