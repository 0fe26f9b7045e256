#pragma once
// Aperture photometry of one star: a circular aperture whose pixels are summed, a gap that is
// skipped and a sky annulus whose pixels give the background, all centred on the star's pixel
// (on its upper-right corner for an even aperture diameter).
#include "engine/StarList.h"

#include <cstdint>
#include <functional>

class TQImage;

// The regions of a star's R1, R2, R3 and the box scanned for them (X - Below .. X + Above).
struct TStarAperture {
    double Radius = 0;      // aperture
    double InnerRadius = 0; // annulus inner edge
    double OuterRadius = 0; // annulus outer edge
    double Cx = 0;
    double Cy = 0;
    int32_t Below = 0;
    int32_t Above = 0;
};
TStarAperture StarAperture(const TStarItem& star);

// At most this many sky samples are used; later annulus pixels are left out.
inline constexpr int kMaxSkySamples = 20000;

using TStarPixelCallback = std::function<void(int32_t x, int32_t y)>;

// Fills the measured fields of the star: sky (kept when the star has one, unless forceSky) and
// its spread, Adu and ApertureSum, SN, widths, centroid and, from the image's solutions, Ra, Dec
// and Mag. SN takes for each pixel's noise the gain and noise model or the annulus's own scatter,
// whichever is larger. The iterative sky is the annulus sky of StarAnnulusSky.h, the other the annulus median.
// The callback, when given, sees the pixels of the gap and of the annulus's outer edge.
// Throws std::invalid_argument("Star R1"), changing nothing, when R1 is not in 1..200.
void MeasureStar(const TQImage& image, TStarItem& star, bool forceSky, bool iterativeSky, float noiseVariance,
                 float gain, const TStarPixelCallback& pixelCallback = {});

// Adu > 0, both widths below 50 and minSN <= SN <= maxSN.
bool StarPassesQuality(const TStarItem& star, double maxSN, double minSN);
