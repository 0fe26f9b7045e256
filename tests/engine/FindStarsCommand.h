#pragma once
// The search of the Find stars command as the star tests take it: the command's defaults (the star
// options), each star measured with the options' noise model and kept within the dialog's S/N
// range, brightest first, cut to the count asked.
#include "core/ImaColor.h"
#include "core/uVelmorix.h"
#include "engine/StarDetect.h"
#include "engine/StarPhotometry.h"

inline void FindAsTheCommandDoes(const TQImage& image, TStarList& list, int n) {
    const TStarOptions& star = Options().Star;
    FindStars(image, list, n, star.DetectFWMin, star.DetectFWMax, star.DetectSNMin, 1e7, kNotGiven, star.R1, star.R2,
              star.R3, false);
    for (int i = list.Count() - 1; i >= 0; --i) {
        MeasureStar(image, list[i], false, star.IterativeBkg, static_cast<float>(Options().StarNoiseVariance()),
                    static_cast<float>(star.SNGain));
        if (!StarPassesQuality(list[i], 100000, star.DetectSNMin)) list.Delete(i);
    }
    list.SortByFlux();
    list.SetCount(n);
}

