#pragma once
// The star nearest a clicked point, found and centred so that faint wide stars, whose brightest
// pixel is mostly noise, are placed as well as their light allows: the search square smoothed by
// Gaussians of a few widths (hot pixels taken out first), the star at the peak that stands
// highest above the smoothed noise, its centre the centroid windowed by a Gaussian of its own
// width, with the error that the noise leaves in it.
class TQImage;

struct TStarFix {
    double X = 0, Y = 0;           // the windowed centre
    double ErrorX = 0, ErrorY = 0; // its standard error from the frame's noise, pixels
    double Fwhm = 0;               // the star's width
    double Significance = 0;       // the smoothed peak over the smoothed noise
};

// A star must stand this far above the smoothed noise to be told from the noise of the square.
inline constexpr double kStarNearPointSignificance = 5;

// The star whose smoothed peak lies in the square x0 +- r, y0 +- r; false when none stands
// kStarNearPointSignificance above the noise.
bool LocateStarNear(const TQImage& image, int x0, int y0, int r, TStarFix& fix);
