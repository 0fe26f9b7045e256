// The FITS writer on images larger than its write buffer, with NaN, infinities, halves and values
// beyond the narrower sample types, against the files astropy writes and what it reads from them
// (tests/data/fits/make_large_fixtures.py).
#include "core/ImaFits.h"

#include "core/ImaColor.h"
#include "tests/core/FitsTestFiles.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <sstream>

namespace {

// One case from the values file. set holds pixels written over the pattern before saving, read the
// pixels to check after loading back; dataBytes and crc describe the data with its padding,
// without the header.
struct TLargeCase {
    std::string name, pattern;
    bool real = false;
    int code = 0; // of ChooseFitsBitpix
    double bzero = 0;
    size_t dataBytes = 0;
    uint32_t crc = 0;
    std::vector<std::tuple<int, int, double>> set, read;
};

// A line that starts with "case" opens a new record, and the pixel lines after it go to the last
// record, so a case line has to come first: back() of an empty vector is undefined.
std::vector<TLargeCase> ReadCases() {
    std::ifstream in(FitsData("large_written.values"));
    std::vector<TLargeCase> cases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "case") {
            TLargeCase c;
            int real = 0;
            words >> c.name >> c.pattern >> real >> c.code >> c.bzero >> c.dataBytes >> c.crc;
            c.real = real != 0;
            cases.push_back(c);
            continue;
        }
        int x = 0, y = 0;
        // Read as text and converted by std::stod, which accepts nan and inf; extracting a double
        // from the stream does not do so portably.
        std::string value;
        words >> x >> y >> value;
        (kind == "set" ? cases.back().set : cases.back().read).emplace_back(x, y, std::stod(value));
    }
    return cases;
}

// p16 and p17 take the same steps, 32768 apart: at (0, 0) they give -32768 and 0. Any other name
// gets fractions in eighths, -137.5 at (0, 0).
float PatternValue(const std::string& pattern, int64_t x, int64_t y) {
    if (pattern == "p8") return static_cast<float>((37 * x + 11 * y) % 256);
    if (pattern == "p16") return static_cast<float>((59 * x + 61 * y) % 65536 - 32768);
    if (pattern == "p17") return static_cast<float>((59 * x + 61 * y) % 65536);
    if (pattern == "p32") return static_cast<float>(1000003 * x - 999983 * y);
    return static_cast<float>((static_cast<double>(x) - 550) / 4 + static_cast<double>(y) / 8);
}

} // namespace

TEST(FitsWriterLarge, WritesWhatAstropyWritesAndReads) {
    TTempHome home;
    const std::vector<TLargeCase> cases = ReadCases();
    // A missing values file gives an empty list, and the loop would then pass without testing
    // anything.
    ASSERT_EQ(cases.size(), 9u);
    for (const TLargeCase& c : cases) {
        TQImage image;
        image.Allocate(1100, 1000, false);
        InitFitsHeader(image.Header());
        TBWImage& plane = image.Plane1();
        for (int y = 0; y < 1000; ++y)
            for (int x = 0; x < 1100; ++x) plane.SetPixel(x, y, PatternValue(c.pattern, x, y));
        // After the pattern, so that these values replace it.
        for (const auto& [x, y, value] : c.set) plane.SetPixel(x, y, static_cast<float>(value));
        image.RealFloat = c.real;
        EXPECT_EQ(ChooseFitsBitpix(image), c.code) << c.name;

        const std::string path = home.root + c.name + ".fits";
        ASSERT_TRUE(SaveFitsFile(image, path)) << c.name;
        const std::string data = DataBytesOf(path);
        EXPECT_EQ(data.size(), c.dataBytes) << c.name;
        EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())), c.crc)
            << c.name;

        TQImage back;
        LoadFitsFile(back, path);
        ASSERT_EQ(back.GetWidth(), 1100) << c.name;
        // Saved as fbFloat32 the image comes back real; with another code the flag comes back off,
        // whatever c.real was.
        EXPECT_EQ(back.RealFloat, c.code == fbFloat32) << c.name;
        for (const auto& [x, y, value] : c.read) {
            const float got = back.Plane1().GetPixel(x, y);
            // NaN compares unequal to itself, so EXPECT_EQ cannot check it.
            if (std::isnan(value))
                EXPECT_TRUE(std::isnan(got)) << c.name << " " << x << " " << y;
            else
                EXPECT_EQ(got, static_cast<float>(value)) << c.name << " " << x << " " << y;
        }
        std::filesystem::remove(path);
    }
}
