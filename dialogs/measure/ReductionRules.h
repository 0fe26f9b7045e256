#pragma once
// The astrometric and photometric reductions of a star list: fit, reject the worst reference star
// one at a time, and give every other star its sky position or magnitude. Each reduction starts
// again from the backup list, so the reference flags are those the list had when it was loaded.
#include <string>
#include <vector>

class TQImage;
class TStarList;

// Fits the image's solution to the A stars (plate centre at centreX, centreY), dropping the star
// with the largest residual above limit (arcseconds) while five or more remain. False, with the
// image's has-astrometry flag cleared, when a fit fails.
bool ReduceAstrometry(TStarList& stars, const TStarList& backup, TQImage& image, double limit, double centreX,
                      double centreY);
// The same for the image's photometric calibration and the P stars (limit in magnitudes), dropping
// stars while four or more remain.
bool ReducePhotometry(TStarList& stars, const TStarList& backup, TQImage& image, double limit);
// Every star that is not a P star gets its magnitude from the image's calibration (99 below 1
// ADU); nothing without one.
void UpdateStarMagnitudes(TStarList& stars, const TQImage& image);

// Right ascension difference a - b in degrees, wrapped into -180..180.
double RaDifference(double a, double b);
// The residuals largest first, "0.00", three to a line.
std::string ResidualLines(std::vector<double> residuals);
// "OK", an empty line and the eight numbers of the solution with twelve decimals.
std::string SolutionLines(const TQImage& image);
