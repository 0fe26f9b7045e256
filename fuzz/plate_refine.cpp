// The plate-solution refit on any solution, catalogue stars and pixels: the refit keeps or
// replaces the solution, and nothing worse comes of any input. The bytes: eight doubles of the
// solution, a count of catalogue stars and their 20-byte records, then the pixels of a 48 x 48
// image, one byte each.
#include "core/ImaColor.h"
#include "engine/PlateRefine.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int kSide = 48;
    constexpr size_t kSolutionBytes = 8 * sizeof(double);
    if (size < kSolutionBytes + 1) return 0;
    TQImage image;
    image.Allocate(kSide, kSide, false);
    std::memcpy(image.Solution, data, kSolutionBytes);
    image.AstroValid = true;
    size_t at = kSolutionBytes;
    const size_t stars = data[at++] % 64;
    std::vector<TPlateSolveStar> catalog(stars);
    const size_t catalogBytes = std::min(stars * sizeof(TPlateSolveStar), size - at);
    if (catalogBytes > 0) std::memcpy(catalog.data(), data + at, catalogBytes);
    at += catalogBytes;
    TBWImage& plane = image.RedPlane();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x, ++at) plane.SetPixel(x, y, at < size ? 100.0f * data[at] : 0.0f);
    image.Minimum = 0;
    image.Maximum = 25500;
    RefinePlateSolution(image, catalog);
    return 0;
}
