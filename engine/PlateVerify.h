#pragma once
// The test of a candidate plate match: a few image stars taken for a few catalogue stars give a
// map; every catalogue star of the field it implies is then looked for among every image star,
// the map refitted by least squares on all that match, and the count of matches set against the
// chance that a wrong field would match as many.
#include "engine/Astrometry.h"
#include "engine/PlateImageStars.h"
#include "engine/PlateSolveDb.h"

#include <cstdint>

class TQImage;
#include <span>
#include <vector>

// An image star (its index in TPlateImage::Stars) and the catalogue star it is taken for.
struct TPlateSeed {
    int32_t Image = 0;
    double Ra = 0; // degrees
    double Dec = 0;
};

struct TPlateVerdict {
    int Matched = 0;         // catalogue stars of the field answered by an image star
    int InField = 0;         // catalogue stars of the field that fall inside the image
    double Log10Chance = 0;  // log10 of the chance that a wrong field matches as many
    double Rms = 0;          // pixels, over the matches
    double RaCentre = 0;     // the tangent point, degrees
    double DecCentre = 0;
    TPlaneAffine Map;        // turned image pixels to the tangent plane, in pixels of the given scale
    TPlateSolution Solution{};
    std::vector<TPlateSolveEntry> Field; // the field's catalogue stars, brightest first
};

// How near an image star must lie to a catalogue star to answer it, pixels.
double PlateMatchRadius(const TPlateImage& image);
// log10 of the chance of k or more successes in n trials of probability p (0 for k <= 0).
double Log10BinomialTail(int n, int k, double p);

// The field of the seeds, tested; false when the seeds give no map. imageGrid holds image.Stars;
// scale is the given field's radians per pixel.
bool VerifyPlateMatch(const TPlateImage& image, const TPlaneGrid& imageGrid, double scale,
                      std::span<const TPlateSeed> seeds, TPlateVerdict& verdict);

// Where a catalogue star falls in the image under the verdict's map, pixels.
void PlateVerdictPixel(const TPlateImage& image, const TPlateVerdict& verdict, double scale,
                       const TPlateSolveEntry& star, double& x, double& y);

// More matches, or as many less likely by chance.
bool PlateVerdictBetter(const TPlateVerdict& a, const TPlateVerdict& b);

// Catalogue stars of the field (brightest first, no more than the image has stars) that an image
// star answers under the solved image's own solution.
int PlateSolutionMatches(const TQImage& solved, const TPlateImage& image, const TPlaneGrid& imageGrid,
                         std::span<const TPlateSolveEntry> field);

// A verdict is a solution when it matches at least minStars stars and chance explains its matches
// less than once in ten thousand among all the candidates tried (hypotheses).
bool PlateVerdictAccepted(const TPlateVerdict& verdict, int minStars, double hypotheses);
