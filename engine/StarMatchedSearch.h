#pragma once
// Star search for alignment on faint frames: stars barely above the noise and many pixels wide,
// which no single pixel shows, stand out once the frame is smoothed by a Gaussian as wide as they
// are. The frame is smoothed at a few widths, less a far wider smoothing that carries the sky and
// its gradients; the peaks 5 times the smoothed frame's own noise above it are the stars, at the
// width where the highest of them stand highest above that noise. Hot pixels, cosmic-ray hits and
// extended objects such as a planet's disc are left out.
#include "engine/StarList.h"

#include <memory>

class TQImage;

// The at most n brightest such stars, brightest first: X, Y the peak pixel, Xc, Yc the windowed
// centroid, FwhmX, FwhmY the star's widths (from its smoothed profile, less the smoothing), Sky the
// local sky, Adu the smoothed peak above it.
std::unique_ptr<TStarList> FindMatchedStars(const TQImage& image, int n);
