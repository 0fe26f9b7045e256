#pragma once
// What the vendor wheels load: the USB HID and maker libraries by name, and the chooser of the
// automation wheel's program id. Tests point them elsewhere.
#include <functional>
#include <string>

// Answers true with a chosen program id; the id holds the remembered one on entry.
using TWheelChooser = std::function<bool(std::string& programId)>;

struct TWheelLibraries {
    std::string hid = "libhidapi-hidraw.so.0";
    std::string fli = "libfli.so.2";
    // None: the automation wheel reports that no drivers are there.
    TWheelChooser chooser;
};

TWheelLibraries& WheelLibraries();
