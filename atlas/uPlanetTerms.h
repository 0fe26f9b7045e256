#pragma once
// The heliocentric positions of Mercury to Neptune from truncated VSOP87B series (spherical, J2000
// ecliptic), in the table layout of the Earth's series (uEarthTerms.h) and evaluated by
// EvaluateEarthSeries.

inline constexpr int kVsopPlanets = 7; // Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune
extern const double* const PlanetTerms[kVsopPlanets];
extern const int PlanetTermsLength[kVsopPlanets];
