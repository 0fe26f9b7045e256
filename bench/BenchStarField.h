#pragma once
// The star fields of the engine benchmarks: side x side pixels (4096 by default) with 2000 stars
// per 4096^2 pixels, of 3 to 5 pixels FWHM over a sky of 1000 with noise 10, each made once per run.
#include "tests/engine/StarField.h"

#include <cmath>
#include <map>
#include <random>

inline int BenchFieldStars(int side) { return static_cast<int>(2000 * (static_cast<double>(side) * side) / (4096.0 * 4096)); }

inline TQImage& BenchStarField(int side = 4096) {
    static std::map<int, TStarField*> fields;
    TStarField*& field = fields[side];
    if (field == nullptr) {
        field = new TStarField(side, side, 1000, 10, 81);
        std::mt19937 generator(82);
        auto uniform = [&generator] { return generator() / 4294967296.0; };
        for (int i = 0; i < BenchFieldStars(side); ++i) {
            const double fwhm = 3 + 2 * uniform();
            field->AddStar({20 + (side - 40) * uniform(), 20 + (side - 40) * uniform(),
                            3000 * std::pow(100.0, uniform()), fwhm, fwhm});
        }
        field->Render();
    }
    return field->image;
}
