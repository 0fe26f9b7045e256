#pragma once
// Shared pieces of the colour tests: raw mosaics, plane comparisons and runs under both thread
// counts and both SSE settings.
#include "core/ImaColor.h"
#include "core/LibThreads.h"

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <random>

// A raw plane whose value at (x, y) is value(x, y). Only for callables: a plain value is the
// constant fill of other test files, which may share a unit with this header.
template <class Value>
    requires std::invocable<const Value&, int, int>
void FillPlane(TBWImage& plane, int width, int height, const Value& value) {
    plane.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) *plane.PixelAddr(x, y) = static_cast<float>(value(x, y));
}

// Uniform noise of whole numbers in low..high.
inline void FillNoise(TBWImage& plane, int width, int height, int low, int high, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(low, high);
    FillPlane(plane, width, height, [&](int, int) { return value(random); });
}

inline int64_t PlaneMismatches(const TBWImage& a, const TBWImage& b) {
    if (!a.SameSize(b)) return -1;
    int64_t differing = 0;
    for (int64_t i = 0; i < a.Count(); ++i) differing += a.Data()[i] != b.Data()[i];
    return differing;
}

// Runs make on a fresh image with one thread and SSE off, then with eight threads and SSE on, and
// expects every plane to match exactly.
inline void ExpectSameOnEveryPath(const std::function<void(TQImage&)>& make) {
    TQImage plain, fast;
    SetProcessorCountOverride(1);
    SetPermitSSE(false);
    make(plain);
    SetProcessorCountOverride(8);
    SetPermitSSE(true);
    make(fast);
    SetProcessorCountOverride(0);
    ASSERT_EQ(plain.PlaneCount(), fast.PlaneCount());
    for (int p = 1; p <= plain.PlaneCount(); ++p) EXPECT_EQ(PlaneMismatches(*plain.Plane(p), *fast.Plane(p)), 0) << p;
}
