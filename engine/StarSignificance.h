#pragma once
// How far a star stands above the sky about it: the flux of its core over the noise of a ring of
// sky beyond its wings, both measured where the star is. A peak of noise, of plate grain or of a
// nebula's edge, whose ring is as bright or as rough as its core, stands low.
class TQImage;

struct TStarSignificance {
    double Background = 0; // median of the ring
    double Noise = 0;      // robust standard deviation of the ring's pixels, or twice that of its
                           // 2 x 2 means when the noise is shared by neighbours
    double Flux = 0;       // core pixels above the background
    double SN = 0;         // Flux over Noise times the root of the core's pixel count; 0 when unknown,
                           // 1e30 for flux over a sky without noise
};

// The core is the pixels within max(1.5, 0.7 fwhm) of (x, y); the ring lies from 2 fwhm + 2 to
// 3 fwhm + 6 pixels out, sampled on a grid of about 60 pixels.
TStarSignificance StarSignificance(const TQImage& image, int x, int y, double fwhm);
