#pragma once
// Planes for the repair filter tests: reference planes from tests/data/median, seeded random planes,
// comparisons and a fixed thread count for one test.
#include "core/ImaBW.h"
#include "core/LibNumeric.h"
#include "core/LibThreads.h"
#include "tests/core/ThreadCountGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace repair_test {

// Raw little-endian float32 planes, row 0 first.
inline bool LoadPlane(TBWImage& plane, const std::string& name, int width, int height) {
    std::ifstream file(std::string(VELMORIX_TEST_DATA) + "/median/" + name, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    if (bytes.size() != static_cast<std::size_t>(width) * height * 4) return false;
    plane.SetSize(width, height);
    for (int64_t i = 0; i < plane.Count(); ++i) {
        const unsigned char* b = bytes.data() + 4 * i;
        plane.Data()[i] =
            std::bit_cast<float>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                 static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    return true;
}

// Uniform values in low..high, half of them integral (ties for the order statistics).
inline void FillRandom(TBWImage& plane, int width, int height, uint32_t seed, float low = 0,
                       float high = 1000) {
    plane.SetSize(width, height);
    for (int64_t i = 0; i < plane.Count(); ++i) {
        const float u = static_cast<float>(LcgRandom(1000000, seed)) / 1000000;
        const float v = low + u * (high - low);
        plane.Data()[i] = LcgRandom(2, seed) == 0 ? std::nearbyint(v) : v;
    }
}

inline void FillPlane(TBWImage& plane, int width, int height, float value) {
    plane.SetSize(width, height);
    plane.Fill(value);
}

// The first pixel where the planes differ, or "" when they are equal.
inline std::string FirstDifference(const TBWImage& a, const TBWImage& b) {
    if (!a.SameSize(b)) return "sizes differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(*a.PixelAddr(x, y) == *b.PixelAddr(x, y)))
                return "(" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(*a.PixelAddr(x, y)) + " vs " +
                       std::to_string(*b.PixelAddr(x, y));
    return "";
}

} // namespace repair_test
