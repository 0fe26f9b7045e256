// Header bytes through the reader of celestial world coordinates: any axes, projection, matrix and
// pole keys give a mapping, or none, and never a solution with values that are not finite.
// Inputs are header-sized: four blocks.
#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaWcsSky.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4 * kFitsBlockSize) size = 4 * kFitsBlockSize;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TFitsStrings header;
    int blocks = 0;
    ReadFitsHeader(header, in, blocks);
    TWcsSky sky;
    if (ReadWcsSky(header, sky) == TWcsKind::Projected) {
        for (const double p : {0.0, 31.5, 63.0}) {
            double lon = 0, lat = 0, x = 0, y = 0;
            if (WcsPixelToSky(sky, p, 63 - p, lon, lat) && std::isfinite(lon) && std::isfinite(lat))
                WcsSkyToPixel(sky, lon, lat, x, y);
        }
        double solution[8];
        if (WcsLinearSolution(sky, 64, 64, solution))
            for (const double v : solution)
                if (!std::isfinite(v)) __builtin_trap();
    }
    TQImage image;
    image.Allocate(64, 64, false);
    image.Header() = header;
    image.ReadSolution();
    double ra = 0, dec = 0;
    image.PixelToSky(10, 20, ra, dec);
    return 0;
}
