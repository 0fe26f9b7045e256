#pragma once
// The linear plate constants of stars with known pixel and sky positions, by least squares.
#include "engine/Astrometry.h"

class TStarList;

// Fits xi = a x + b y + c, eta = d x + e y + f to the stars flagged FlagA (Xc, Yc against Ra,
// Dec in degrees) in two passes: about the first such star, then about the sky position of the
// centre pixel (the callers pass the image centre). False, with the solution zeroed, for fewer
// than three stars or stars that lie on one line (within 1e-12 of their spread); a pass that
// cannot be solved leaves what the pass before wrote.
bool FitPlateSolution(const TStarList& stars, TPlateSolution& solution, double centreX, double centreY);
