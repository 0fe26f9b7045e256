#pragma once
// The uncertainty of positions measured on a solved image, from how far its astrometric reference
// stars (FlagA, with catalogue positions and measured centres) lie from the solution.
class TQImage;
class TStarList;

// Root mean square of the residuals in arcseconds, in right ascension measured on the sky (times
// cos dec) and in declination, each over n - 3 degrees of freedom (the solution's three terms per
// axis); false without a solution or with fewer than four such stars.
bool ReferenceResidualRms(const TQImage& image, const TStarList& stars, double& rmsRa, double& rmsDec);
