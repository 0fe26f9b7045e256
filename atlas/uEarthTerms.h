#pragma once
// The heliocentric position of the Earth from a truncated VSOP87B series (spherical, J2000
// ecliptic). Plain C++ with no other dependency: the plug-in compiles uEarthTerms.cpp as well.

// Series table: a first marker, then per series of variable v (1 L, 2 B, 3 R) and power
// alpha of t a header triple (-v, -alpha, -n) followed by n triples (A, B, C) of the terms
// A cos(B + C t), and the marker again at the end.
inline constexpr double kEarthTermsMarker = -123456.5;
extern const double EarthTerms[];
extern const int EarthTermsLength;

enum class TEarthSeriesStatus {
    Ok,
    BadDataIndex, // the table does not start or end with the marker
    BadCoeffs     // a header names no series, or terms come before the first header
};

// L, B (radians) and R (AU) at t Julian millennia from J2000 (TDB), from the given table.
TEarthSeriesStatus EvaluateEarthSeries(const double* table, int length, double t, double& l, double& b, double& r);
