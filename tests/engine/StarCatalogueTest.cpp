// Star search on a real sky image against the catalogue SExtractor made of it.
#include "engine/StarDetect.h"

#include "core/ImaColor.h"
#include "core/ImaFitsHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Just enough of a FITS reader for this file: BITPIX 16, two axes, BSCALE and BZERO.
bool ReadInt16Fits(const std::string& path, TQImage& image) {
    std::ifstream file(path, std::ios::binary);
    TFitsStrings header;
    int blocks = 0;
    if (!ReadFitsHeader(header, file, blocks)) return false;
    const int width = static_cast<int>(GetFitsReal(header, "NAXIS1"));
    const int height = static_cast<int>(GetFitsReal(header, "NAXIS2"));
    if (GetFitsReal(header, "BITPIX") != 16 || width < 1 || height < 1) return false;
    bool given = false;
    double bscale = GetFitsReal(header, "BSCALE", given);
    if (!given) bscale = 1;
    const double bzero = GetFitsReal(header, "BZERO");
    file.clear();
    file.seekg(static_cast<std::streamoff>(blocks) * 2880);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 2);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
    image.Allocate(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = 2 * (static_cast<std::size_t>(y) * width + x);
            const auto raw = static_cast<int16_t>(bytes[i] << 8 | bytes[i + 1]);
            image.SetPixel(x, y, static_cast<float>(raw * bscale + bzero));
        }
    return true;
}

struct TCatalogueSource {
    double X, Y;            // 0-based
    double WinX, WinY;      // windowed position, 0-based
    double Flux;            // FLUX_AUTO
    double HalfLightRadius; // the middle fraction-of-light radius
    int Flags;
};

std::vector<TCatalogueSource> ReadCatalogue(const std::string& path) {
    std::vector<TCatalogueSource> sources;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        double v[21] = {};
        for (double& value : v) fields >> value;
        sources.push_back({v[1] - 1, v[2] - 1, v[3] - 1, v[4] - 1, v[15], v[18], static_cast<int>(v[20])});
    }
    return sources;
}
} // namespace

// The bright point sources (unflagged, compact, with isophotal and windowed positions that agree,
// so no blends or galaxies) are found within half a pixel.
TEST(StarCatalogue, BrightSourcesOfSExtractorAreFound) {
    TQImage image;
    ASSERT_TRUE(ReadInt16Fits(VELMORIX_TEST_DATA "/fits/sep-image.fits", image));
    ASSERT_EQ(image.GetWidth(), 256);
    const auto catalogue = ReadCatalogue(VELMORIX_TEST_DATA "/fits/sep-image.cat");
    ASSERT_EQ(catalogue.size(), 65u);

    TStarList list;
    FindStars(image, list, 100, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
              kNotGiven, true);
    int checked = 0;
    for (const TCatalogueSource& s : catalogue) {
        if (s.Flags != 0 || s.Flux < 10000 || s.HalfLightRadius >= 2 || std::fabs(s.X - s.WinX) > 0.2 ||
            std::fabs(s.Y - s.WinY) > 0.2)
            continue;
        ++checked;
        double nearest = 1e30;
        for (int i = 0; i < list.Count(); ++i)
            nearest = std::fmin(nearest, std::hypot(list[i].Xc - s.X, list[i].Yc - s.Y));
        EXPECT_LT(nearest, 0.5) << "source at " << s.X + 1 << "," << s.Y + 1;
    }
    EXPECT_EQ(checked, 10);
}
