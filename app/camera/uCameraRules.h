#pragma once
// The camera window's rules that need no window: the driver lists, driver file names, binning
// captions, the exposure time box and the subframe in chip units.
#include <optional>
#include <string>
#include <vector>

// "SIMULATOR", then every "d_*.so" of the folder but the "_Guide" ones, as "d_abc.so" gives "ABC".
std::vector<std::string> ListDriverNames(const std::string& folder);
// prefix + the driver text in lower case + ".so": ("d_", "SIMULATOR") gives "d_simulator.so".
std::string DriverFile(const std::string& prefix, const std::string& driverText);

// The guide camera's file in the folder: "g_abc.so", else "d_abc.so"; the built-in guider needs
// no file. None when neither exists; the warning then names the missing file.
struct TGuideDriverChoice {
    std::optional<std::string> file;
    std::string missing;
};
TGuideDriverChoice ChooseGuideDriver(const std::string& folder, const std::string& driverText);

// The first seven characters ("1 x 1" for none), an "X" in the second or third place as "x".
std::string BinningShortText(const std::string& text);

// The box's seconds; a text that is not a number of 0 or more gives 10 and the text "10.0".
struct TExposureTime {
    double seconds = 10;
    std::optional<std::string> shownText;
};
TExposureTime ParseExposureTime(const std::string& text);
// The standard text of the seconds, as the box's items hold them ("5", "2.5").
std::string ExposureTimeText(double seconds);

// Percent of the chip, with one decimal, into 1/100000 of the chip.
int ChipUnits(double percent);
