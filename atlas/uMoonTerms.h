#pragma once
// Solar perturbation terms of the lunar series: coefficients of the longitude (DLAM), the
// latitude auxiliary (DS), GAM1C and the parallax (SINPI), in arcseconds, and the multiples of
// l, l', F and D.
struct TMoonSolarTerm {
    double CoeffL, CoeffS, CoeffG, CoeffP;
    int P, Q, R, S;
};

inline constexpr int kMoonSolarTermCount = 104;
extern const TMoonSolarTerm MoonSolarRows[kMoonSolarTermCount];
