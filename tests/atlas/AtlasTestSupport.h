#pragma once
// Reference tables of the atlas tests; element files go into the private temporary folder of
// the astrometry tests.
#include "core/LibFolders.h"
#include "tests/engine/AstrometryTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The angle between two directions (radians) in arcseconds.
inline double SeparationArcsec(double ra1, double dec1, double ra2, double dec2) {
    const double x = std::cos(dec2) * std::sin(ra1 - ra2);
    const double y = std::cos(dec1) * std::sin(dec2) - std::sin(dec1) * std::cos(dec2) * std::cos(ra1 - ra2);
    const double c = std::sin(dec1) * std::sin(dec2) + std::cos(dec1) * std::cos(dec2) * std::cos(ra1 - ra2);
    return std::atan2(std::sqrt(x * x + y * y), c) * 206264.806;
}

inline std::string AtlasData(const std::string& name) { return std::string(VELMORIX_TEST_DATA) + "/atlas/" + name; }

// The rows of a reference file: the first word of each row and the numbers after it.
struct TReferenceRow {
    std::string Key;
    std::vector<double> Values;
};

// keyed: the first word of a row is a name, not a number.
inline std::vector<TReferenceRow> ReadReference(const std::string& name, bool keyed) {
    std::ifstream in(AtlasData(name));
    std::vector<TReferenceRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        TReferenceRow row;
        if (keyed) words >> row.Key;
        for (std::string word; words >> word;) {
            double value = 0;
            std::from_chars(word.data(), word.data() + word.size(), value);
            row.Values.push_back(value);
        }
        rows.push_back(row);
    }
    return rows;
}

// Writes bytes as a file of the folder and gives its path.
inline std::string WriteTestFile(const TTempFolder& folder, const std::string& name, const std::string& bytes) {
    std::ofstream(folder.Path() + name, std::ios::binary) << bytes;
    return folder.Path() + name;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs with the program folder at the source tree's data/, where the built-in catalogues are.
class BuiltInCatalogues : public ::testing::Test {
protected:
    void SetUp() override { SetProgramFolderOverride(VELMORIX_DATA); }
    void TearDown() override { SetProgramFolderOverride(""); }
};
