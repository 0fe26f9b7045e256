#pragma once
// The celestial world coordinates of a FITS header beyond the linear gnomonic model: the axes in
// equatorial, galactic or ecliptic longitude and latitude, projected by one of the common
// zenithal, cylindrical or pseudo-cylindrical projections, and the linear solution of an image
// fitted to them. Also the rotations between the equatorial (J2000), galactic and ecliptic frames.
#include "core/ImaFitsHeader.h"

enum class TSkyFrame { Equatorial, Galactic, Ecliptic };

enum class TWcsProjection { Tan, Sin, Arc, Stg, Zea, Car, Mer, Cea, Sfl, Ait };

struct TWcsSky {
    TSkyFrame Frame = TSkyFrame::Equatorial;
    TWcsProjection Projection = TWcsProjection::Tan;
    double Crpix[2] = {1, 1};               // 1-based
    double Cd[2][2] = {{1, 0}, {0, 1}};     // degrees per pixel
    double Crval[2] = {0, 0};               // degrees, in the frame of the axes
    double LonPole = 0, LatPole = 90;       // degrees; LonPole takes its default when not given
    double CeaLambda = 1;                   // PV2_1 of the equal-area cylinder
    // The native pole in the frame of the axes (radians), set by ReadWcsSky.
    double PoleLon = 0, PoleLat = 0, PhiPole = 0;
};

enum class TWcsKind {
    None,         // no celestial axes named
    LinearTan,    // right ascension and declination in the gnomonic projection: the linear model reads it
    Projected,    // celestial axes that ReadWcsSky has read
    Unsupported,  // named axes that are not a sky (or a projection not listed): no solution
};

// Reads CTYPE1/2 (longitude first), CRPIX, CRVAL, the matrix (CD, PC with CDELT, or CDELT with
// CROTA2), LONPOLE, LATPOLE and PV2_1. Headers with equatorial gnomonic axes, or no axis names,
// are left to the linear model (sky is not filled then).
TWcsKind ReadWcsSky(const TFitsStrings& header, TWcsSky& sky);
// The frame the header's celestial axes name; equatorial when they name none.
TSkyFrame HeaderSkyFrame(const TFitsStrings& header);

// Longitude and latitude (degrees, frame of the axes) of the 0-based pixel (x, y); false where
// the projection has no sky (beyond the rim of an orthographic or Hammer-Aitoff map).
bool WcsPixelToSky(const TWcsSky& sky, double x, double y, double& lon, double& lat);
// The 0-based pixel of a sky position in the frame of the axes; false where it does not project.
bool WcsSkyToPixel(const TWcsSky& sky, double lon, double lat, double& x, double& y);

// From J2000 right ascension and declination to the frame, and back (all degrees).
void EquatorialToFrame(TSkyFrame frame, double ra, double dec, double& lon, double& lat);
void FrameToEquatorial(TSkyFrame frame, double lon, double lat, double& ra, double& dec);

// The program's linear tangent-plane solution (Solution[8] of an image, equatorial) that best
// fits the world coordinates over an image of width x height, tangent at the image centre;
// false (the solution untouched) when the centre has no sky, the fit is singular or not finite,
// its pixel axes are nearly parallel on the sky, or it departs from the world coordinates by more
// than a pixel somewhere (a map too wide for one tangent plane).
bool WcsLinearSolution(const TWcsSky& sky, int width, int height, double* solution);
