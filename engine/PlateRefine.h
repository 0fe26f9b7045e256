#pragma once
// The last step of plate matching: the solution of the accepted field refitted from every catalogue
// star of the field that a well-measured (not saturated) image star answers.
#include "engine/PlateSolveDb.h"

#include <span>

class TQImage;

// Image stars (measured anew, up to 100) and the candidate's catalogue stars pair up when each is
// the other's nearest within 3 pixels under the image's solution. Flat-topped (saturated) stars
// are left out when at least 6 others pair up; pairs that the fit leaves farther out than three
// times the median residual (and half a pixel) are dropped and the fit is repeated while at least
// 4 pairs remain. True, with the
// image's solution replaced, when at least 4 pairs remain; false leaves the solution as it was.
bool RefinePlateSolution(TQImage& image, std::span<const TPlateSolveStar> catalog);
