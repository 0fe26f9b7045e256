#pragma once
// Inputs and numpy/scipy references of the Fourier and convolution tests. The inputs come from the
// generator that tests/data/fourier/make_fourier_fixtures.py mirrors.
#include "core/ImaBW.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

// The plane's samples row after row.
inline std::vector<float> Pixels(const TBWImage& plane) { return {plane.Data(), plane.Data() + plane.Count()}; }

inline std::vector<double> LcgValues(uint32_t seed, size_t count) {
    std::vector<double> values(count);
    uint32_t state = seed;
    for (double& v : values) {
        state = 1664525u * state + 1013904223u;
        v = state / 4294967296.0;
    }
    return values;
}

// A plane of planeHeight rows (height when 0) whose first height rows hold lcg * scale + offset,
// row by row from row 0; the rows above are 0.
inline void FillLcgPlane(TBWImage& plane, uint32_t seed, int width, int height, double scale = 1,
                         double offset = 0, int planeHeight = 0) {
    plane.SetSize(width, std::max(height, planeHeight));
    plane.Fill(0);
    const std::vector<double> v = LcgValues(seed, static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *plane.PixelAddr(x, y) =
                static_cast<float>(v[static_cast<size_t>(y) * width + x] * scale + offset);
}

// A fixture of little-endian doubles or floats; empty when it cannot be read.
template <class T> std::vector<T> ReadFourierFixture(const std::string& name) {
    using TBits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    std::vector<T> values;
    FILE* f = std::fopen((std::string(VELMORIX_TEST_DATA) + "/fourier/" + name).c_str(), "rb");
    if (!f) return values;
    unsigned char bytes[sizeof(T)];
    while (std::fread(bytes, sizeof bytes, 1, f) == 1) {
        TBits bits = 0;
        for (size_t i = 0; i < sizeof bytes; ++i)
            bits |= static_cast<TBits>(bytes[i]) << (8 * i);
        values.push_back(std::bit_cast<T>(bits));
    }
    std::fclose(f);
    return values;
}

template <class T> double LargestMagnitude(const std::vector<T>& values) {
    double m = 0;
    for (T v : values)
        m = std::max(m, std::abs(static_cast<double>(v)));
    return m;
}

// Rows first .. first + rows - 1 of a plane against values stored row by row from offset on.
inline double LargestPlaneError(const TBWImage& plane, const std::vector<float>& expected, size_t offset = 0,
                                int rows = -1) {
    if (rows < 0) rows = plane.Height();
    double error = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < plane.Width(); ++x)
            error =
                std::max(error, std::abs(static_cast<double>(plane.GetPixel(x, y)) -
                                         expected.at(offset + static_cast<size_t>(y) * plane.Width() + x)));
    return error;
}
