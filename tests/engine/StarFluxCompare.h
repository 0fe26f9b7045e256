#pragma once
// Our aperture fluxes beside the source extraction library's over the same pixels (the same
// circle about the same centre), for the bright stars of a frame: the figures the flux tests
// judge, and the measured properties of the frame that say how well the library knows the sky.
#include "engine/StarDetect.h"
#include "engine/StarPhotometry.h"
#include "tests/engine/SepReference.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

inline double FluxMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The robust standard deviation about the median.
inline double FluxScatter(const std::vector<double>& v) {
    const double m = FluxMedian(v);
    std::vector<double> deviations;
    for (const double x : v) deviations.push_back(std::fabs(x - m));
    return 1.4826 * FluxMedian(deviations);
}

struct TFluxComparison {
    int Count = 0;
    double Median = 0, Scatter = 0; // ours over the library's sum less its background map
    double AnnulusMedian = 0;       // the library's sum less its annulus mean, over the same
    double MapMedian = 1;           // the library's sum less its map, over the truth when one is given
    // How far the library's own flux moves when its map's boxes are halved (median over the
    // stars, share of the flux): where the sky changes on the scale of the boxes the library
    // knows the sky under a star no better than this.
    double MeshShift = 0;
    double MedianFwhm = 0; // ours, of the compared stars
    double InnerRadius = 0;
    // True when the frame's stars are wider at half maximum than the gap: their annulus lies
    // inside them and holds no sky, whatever estimate is made from it.
    bool AnnulusInsideTheStars() const { return MedianFwhm >= InnerRadius; }
};

// The stars FindStars lists (at most 500, the given detection limits and apertures), measured
// with the iterative sky; those the library's sum puts at S/N 50 or more are compared. The
// optional truth gives the light really in a star's aperture: the ratios are then taken to it.
inline TFluxComparison CompareWithTheLibrary(const TQImage& image, double maxFwhm, double detectSN, int r1, int r2,
                                             int r3,
                                             const std::function<double(const TStarItem&, const TStarAperture&)>& truth = {}) {
    const TSepFrame sep(image), fine(image, 32);
    TStarList found;
    FindStars(image, found, 500, kNotGiven, maxFwhm, detectSN, kNotGiven, kNotGiven, r1, r2, r3, true);
    std::vector<double> ours, map, annulus, shift, fwhm;
    TFluxComparison c;
    for (int i = 0; i < found.Count(); ++i) {
        TStarItem star = found[i];
        MeasureStar(image, star, true, true, 0, 3.5f);
        const TStarAperture ap = StarAperture(star);
        c.InnerRadius = ap.InnerRadius;
        const double library = sep.PixelSum(ap.Cx, ap.Cy, ap.Radius);
        if (!(library > 50 * sep.GlobalRms() * std::sqrt(std::numbers::pi * ap.Radius * ap.Radius))) continue;
        const double reference = truth ? truth(star, ap) : library;
        if (!(reference > 0)) continue;
        ours.push_back(star.Adu / reference);
        map.push_back(library / reference);
        annulus.push_back(sep.PixelSumLessAnnulus(ap.Cx, ap.Cy, ap.Radius, ap.InnerRadius, ap.OuterRadius) / reference);
        shift.push_back(std::fabs(fine.PixelSum(ap.Cx, ap.Cy, ap.Radius) - library) / library);
        fwhm.push_back(0.5 * (star.FwhmX + star.FwhmY));
    }
    c.Count = static_cast<int>(ours.size());
    c.Median = FluxMedian(ours);
    c.Scatter = FluxScatter(ours);
    c.AnnulusMedian = FluxMedian(annulus);
    c.MapMedian = FluxMedian(map);
    c.MeshShift = FluxMedian(shift);
    c.MedianFwhm = FluxMedian(fwhm);
    return c;
}
