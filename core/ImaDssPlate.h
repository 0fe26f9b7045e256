#pragma once
// The plate solution of a Digitized Sky Survey scan: the plate centre (PLTRAH .. PLTDECS), the
// scan geometry (CNPIX, XPIXELSZ, YPIXELSZ, PPO3, PPO6) and the polynomials AMDX1..13 and
// AMDY1..13 that give the standard coordinates in arcseconds from the plate position in mm. The
// magnitude and colour terms (14..20) are left out: a pixel has no magnitude.
#include "core/ImaFitsHeader.h"

#include <array>

struct TDssPlate {
    double Ra0 = 0;  // plate centre, radians
    double Dec0 = 0; // radians
    double CornerX = 0, CornerY = 0;       // CNPIX1, CNPIX2
    double PixelX = 0, PixelY = 0;         // XPIXELSZ, YPIXELSZ (microns)
    double CentreX = 0, CentreY = 0;       // PPO3, PPO6 (microns)
    std::array<double, 13> Amdx{}, Amdy{}; // arcseconds
};

// False when a key of the model is missing or the pixel sizes are not positive.
bool ReadDssPlate(const TFitsStrings& header, TDssPlate& plate);
// Right ascension and declination (radians) of the 0-based pixel (x, y), row 0 the first row.
void DssPixelToSky(const TDssPlate& plate, double x, double y, double& ra, double& dec);
// The program's linear tangent-plane solution (Solution[8] of an image) that best fits the model
// over an image of width x height, tangent at the image centre; false (and the solution
// untouched) for an image narrower than two pixels, or when the fit is not finite, its pixels are
// not between 0.001" and 10 degrees on a side, or it cannot be inverted.
bool DssLinearSolution(const TDssPlate& plate, int width, int height, double* solution);
