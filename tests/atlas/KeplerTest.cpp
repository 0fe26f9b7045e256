#include "atlas/uKepler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}

TEST(Kepler, TableMethodAgreesWithTheIterativeSolver) {
    BuildKeplerTable();
    double worst = 0;
    for (int j = 0; j < 600; ++j) {
        const double e = j * 0.001;
        for (int k = -200; k <= 1200; ++k) {
            const double m = k * 2 * kPi / 1000 + 0.0003;
            worst = std::fmax(worst, std::fabs(SolveKepler(m, e) - SolveKeplerIterative(e, m)));
        }
    }
    EXPECT_LT(worst, 1e-7);
}
