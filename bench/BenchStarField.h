#pragma once
// The 4096 x 4096 star field of the engine benchmarks: 2000 stars of 3 to 5 pixels FWHM over a
// sky of 1000 with noise 10, made once per run.
#include "tests/engine/StarField.h"

#include <cmath>
#include <random>

inline TQImage& BenchStarField() {
    static TStarField* field = [] {
        auto* f = new TStarField(4096, 4096, 1000, 10, 81);
        std::mt19937 generator(82);
        auto uniform = [&generator] { return generator() / 4294967296.0; };
        for (int i = 0; i < 2000; ++i) {
            const double fwhm = 3 + 2 * uniform();
            f->AddStar({20 + 4056 * uniform(), 20 + 4056 * uniform(), 3000 * std::pow(100.0, uniform()), fwhm, fwhm});
        }
        f->Render();
        return f;
    }();
    return field->image;
}
