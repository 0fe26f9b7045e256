#pragma once
// The linear tangent-plane solution (Solution[8] of an image) that best fits a sky model over an
// image: the model sampled on an 11 x 11 grid from corner to corner, the standard coordinates of
// each sample about the sky of the image centre, and one least-squares fit of both in pixels.
#include <functional>

// Right ascension and declination (radians) of the 0-based pixel (x, y); false where it has none.
using TPixelSky = std::function<bool(double x, double y, double& ra, double& dec)>;

// The fitted solution in found, unchecked, and the largest distance (radians, in the tangent
// plane) by which it misses a sample; false, found untouched, when the image is empty, its centre
// has no sky, fewer than three samples have one or the fit is singular.
bool FitGridSolution(int width, int height, const TPixelSky& sky, double found[8], double& worstMiss);
