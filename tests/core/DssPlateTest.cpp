// The plate model of a sky survey scan: a hostile model (every coefficient 0, huge or tiny, a
// pixel size or plate centre far out of range) leaves the image unsolved, never with a solution
// that gives no number.
#include "core/ImaDssPlate.h"

#include "core/LibNumeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

namespace {

// The cards of the scan the test data keep, and its size.
TFitsStrings PlateHeader(int& width, int& height) {
    std::ifstream lines(std::string(VELMORIX_TEST_DATA) + "/astrometry/dss_plate.values");
    TFitsStrings header;
    InitFitsHeader(header);
    std::string kind, key, value;
    while (lines >> kind) {
        if (kind == "size") {
            lines >> width >> height;
        } else if (kind == "card") {
            lines >> key >> value;
            if (key == "PLTDECSN") SetFitsString(header, key, value, true);
            else SetFitsReal(header, key, std::stod(value), true);
        } else {
            std::getline(lines, value); // a pixel's sky position
        }
    }
    return header;
}

void SetAll(TFitsStrings& header, const std::string& prefix, double value) {
    for (int i = 1; i <= 13; ++i) SetFitsReal(header, prefix + std::to_string(i), value, true);
}

TEST(DssPlate, TheScanGivesAFiniteSolutionOfItsScale) {
    int width = 0, height = 0;
    const TFitsStrings header = PlateHeader(width, height);
    TDssPlate plate;
    ASSERT_TRUE(ReadDssPlate(header, plate));
    double solution[8] = {};
    ASSERT_TRUE(DssLinearSolution(plate, width, height, solution));
    // 1.7" pixels (PLTSCALE 67.2"/mm x 25.28 microns).
    const double arcsec = std::hypot(solution[2], solution[5]) / kDegree * 3600;
    EXPECT_NEAR(arcsec, 67.2 * 0.0252839, 0.01);
}

TEST(DssPlate, AHostileModelLeavesTheImageUnsolved) {
    const struct {
        const char* name;
        std::function<void(TFitsStrings&)> spoil;
    } cases[] = {
        {"every coefficient 0", [](TFitsStrings& h) { SetAll(h, "AMDX", 0); SetAll(h, "AMDY", 0); }},
        {"every coefficient 1e300", [](TFitsStrings& h) { SetAll(h, "AMDX", 1e300); SetAll(h, "AMDY", 1e300); }},
        {"every coefficient 1e-300", [](TFitsStrings& h) { SetAll(h, "AMDX", 1e-300); SetAll(h, "AMDY", 1e-300); }},
        {"pixel size 1e-300", [](TFitsStrings& h) {
             SetFitsReal(h, "XPIXELSZ", 1e-300, true);
             SetFitsReal(h, "YPIXELSZ", 1e-300, true);
         }},
        {"plate centre 1e308", [](TFitsStrings& h) {
             SetFitsReal(h, "PPO3", 1e308, true);
             SetFitsReal(h, "PPO6", 1e308, true);
         }},
        {"eta the same as xi", [](TFitsStrings& h) {
             // AMDY's terms in the order of AMDX's (u and v swapped); the last two have no match.
             const int same[] = {2, 1, 3, 6, 5, 4, 7, 11, 10, 9, 8};
             bool exists = false;
             for (int i = 0; i < 11; ++i)
                 SetFitsReal(h, "AMDY" + std::to_string(same[i]), GetFitsReal(h, "AMDX" + std::to_string(i + 1), exists), true);
             for (const char* key : {"AMDX12", "AMDX13", "AMDY12", "AMDY13"}) SetFitsReal(h, key, 0, true);
         }},
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        TFitsStrings header = PlateHeader(width, height);
        c.spoil(header);
        TDssPlate plate;
        double solution[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const bool solved = ReadDssPlate(header, plate) && DssLinearSolution(plate, width, height, solution);
        EXPECT_FALSE(solved) << c.name;
        // Nothing half written either.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(solution[i], i + 1) << c.name;
    }
}

} // namespace
