#pragma once
// What a pixel of a black raster becomes when white is blended or added at a given coverage:
// the oracle for the coverage rules of the shapes (the light arithmetic has its own tests).
#include "core/Img32.h"

#include <gtest/gtest.h>

#include <cmath>

constexpr uint32_t kWhite = 0xFFFFFF;

inline uint32_t BlendedWhite(double coverage) {
    TImg32 one;
    one.SetSize(1, 1);
    one.Fill(0);
    one.BlendColor(0, 0, kWhite, coverage);
    return one.GetPixel(0, 0);
}

inline uint32_t AddedWhite(double coverage) {
    TImg32 one;
    one.SetSize(1, 1);
    one.Fill(0);
    one.AddLight(0, 0, kWhite, coverage);
    return one.GetPixel(0, 0);
}

// A pixel expected at a coverage; at an exact half the coverage may land on either side of it.
inline void ExpectCoverage(const TImg32& raster, int x, int y, double coverage) {
    const uint32_t got = raster.GetPixel(x, y);
    if (coverage <= 0) {
        EXPECT_EQ(got, 0u) << "(" << x << "," << y << ")";
        return;
    }
    const bool half = std::fabs(coverage * 2 - std::round(coverage * 2)) < 1e-9 && coverage < 1;
    if (!half) {
        EXPECT_EQ(got, BlendedWhite(coverage)) << "(" << x << "," << y << ") coverage " << coverage;
        return;
    }
    const uint32_t low = BlendedWhite(coverage - 1.0 / 4096), high = BlendedWhite(coverage + 1.0 / 4096);
    EXPECT_TRUE((got & 0xFF) >= (low & 0xFF) && (got & 0xFF) <= (high & 0xFF))
        << "(" << x << "," << y << ") half coverage, got " << std::hex << got;
}

inline void BlackRaster(TImg32& raster, int w, int h) {
    ASSERT_TRUE(raster.SetSize(w, h));
    raster.Fill(0);
}
