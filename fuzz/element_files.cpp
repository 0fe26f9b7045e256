// The minor-planet and comet element readers on any bytes, then everything the table does with
// what they read: positions, magnitudes, motion, look-up and names.
#include "FuzzFile.h"
#include "atlas/uKepler.h"
#include "atlas/uMinorPlanets.h"
#include "atlas/uMpcDesignation.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BuildKeplerTable();
    const std::string path = WriteFuzzFile(data, size, ".elements");
    TMinorPlanets table;
    table.ReadMpcOrb(path);
    table.ReadCometEls(path);
    table.SetJulianDate(2460310.5);
    table.CalculateAll();
    const std::string_view text(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    table.FindObject(text, false);
    UnpackCometDesignation(text);
    UnpackMinorPlanetNumber(text);
    for (int i = 0; i < table.Count() && i < 50; ++i) {
        double rate = 0, angle = 0;
        table.GetMotion(i, 2460311.5, rate, angle);
        table.CometTailAngle(i);
        table.DisplayName(i, false);
        table.DesignationText(i);
    }
    return 0;
}
