#pragma once
// Fixture paths, whole-file reads and the pixel formulas of tests/data/rasters/make_rasters.py.
#include "core/ImaColor.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string RasterFixture(const std::string& name) {
    return std::string(VELMORIX_TEST_DATA) + "/rasters/" + name;
}

inline std::vector<uint8_t> RasterFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteRasterFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The fixtures are 4 x 3; (x, y) counts y from the top row, as the pictures store them.
constexpr int kFixtureWidth = 4, kFixtureHeight = 3;
inline int Grey8(int x, int y) { return 20 * x + 70 * y + 5; }
inline int Grey16(int x, int y) { return 257 * Grey8(x, y) + 3 * x; }
inline void Rgb8(int x, int y, int& r, int& g, int& b) {
    r = 10 * x + 60 * y + 1;
    g = 200 - 30 * x - 7 * y;
    b = 5 * x * y + 3;
}

// Image pixel of the picture position (x, y from the top).
inline float TopPixel(const TBWImage& plane, int x, int y) { return plane.GetPixel(x, plane.Height() - 1 - y); }
