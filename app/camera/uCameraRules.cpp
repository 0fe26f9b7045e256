/*
 * Turns what the camera window holds as text into what drivers and exposures need: driver names
 * into file names, the exposure box into seconds, percentages into chip units. The functions share
 * no state and hand back plain results. DriverFile builds the names that ChooseGuideDriver then
 * looks for on disk.
 */
#include "app/camera/uCameraRules.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace {

std::string Lower(std::string text) {
    // tolower needs an unsigned char value; a negative char would be undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool Exists(const std::string& folder, const std::string& file) {
    std::error_code ignored;
    // With an error code the test does not throw: a path that cannot be read counts as no file.
    return std::filesystem::is_regular_file(IncludeBackslash(folder) + file, ignored);
}

}  // namespace

std::vector<std::string> ListDriverNames(const std::string& folder) {
    std::vector<std::string> names{"SIMULATOR"}, files;
    ListFiles(folder, "d_*.so", files, true);
    // "d_abc.so" has 8 characters, so 3 are taken from the third on; a bare "d_.so" has 5 and is
    // left out.
    for (const std::string& file : files)
        if (file.find("_Guide") == std::string::npos && file.size() > 5) names.push_back(Upper(file.substr(2, file.size() - 5)));
    return names;
}

std::string DriverFile(const std::string& prefix, const std::string& driverText) { return prefix + Lower(driverText) + ".so"; }

TGuideDriverChoice ChooseGuideDriver(const std::string& folder, const std::string& driverText) {
    const std::string guide = DriverFile("g_", driverText);
    if (guide == "g_simulator.so" || Exists(folder, guide)) return {guide, {}};
    const std::string camera = DriverFile("d_", driverText);
    if (Exists(folder, camera)) return {camera, {}};
    return {std::nullopt, camera};
}

std::string BinningShortText(const std::string& text) {
    std::string s = text.empty() ? "1 x 1" : text.substr(0, 7);
    // Three characters are needed before s[2] may be read: "2X2" becomes "2x2", "1 X 1" becomes "1
    // x 1".
    if (s.size() > 2) {
        if (s[1] == 'X') s[1] = 'x';
        else if (s[2] == 'X') s[2] = 'x';
    }
    return s;
}

TExposureTime ParseExposureTime(const std::string& text) {
    double seconds = 0;
    if (TryParseDouble(text, seconds) && seconds >= 0) return {seconds, std::nullopt};
    return {10, "10.0"};
}

std::string ExposureTimeText(double seconds) { return FormatGeneral(seconds); }

// Rounded before the cast, which would cut a product lying just below a whole number: 33.3 gives
// 33300.
int ChipUnits(double percent) { return static_cast<int>(std::nearbyint(percent * 1000)); }
