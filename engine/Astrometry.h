#pragma once
// Pixel, standard (tangent-plane) and sky coordinates of a plate solution, and the small spherical
// helpers of the views: separation, position angle, field size and the directions of north and east.
// A plate solution is eight values: the tangent point's right ascension and declination (radians),
// then a..f of xi = a x + b y + c, eta = d x + e y + f (pixels, row 0 at the bottom; xi, eta in radians).
// Angles are radians unless a name says otherwise.

class TQImage;

using TPlateSolution = double[8];

void SkyToStandard(double ra, double dec, double ra0, double dec0, double& xi, double& eta);
// ra comes back in 0..2 pi.
void StandardToSky(double xi, double eta, double ra0, double dec0, double& ra, double& dec);
// Right ascension and declination of a pixel, in degrees.
void PlateToSky(const TPlateSolution& solution, double x, double y, double& raDegrees, double& decDegrees);

double Haversine(double x);
// Separation in 0..pi.
double AngularDistance(double raA, double raB, double decA, double decB);
// From the direction of decreasing right ascension towards north.
double PositionAngle(double raA, double raB, double decA, double decB);

// Angular width and height of the image through its own solution; 0 without one.
double FieldWidthAngle(const TQImage& image);
double FieldHeightAngle(const TQImage& image);
// The image directions (angle theta of the offset (cos theta, -sin theta) from the centre) of
// north and of east, to 1/48 of a turn; both 0 without a solution.
void FindNorthEastAngles(const TQImage& image, double& north, double& east);
