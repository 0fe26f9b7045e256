#pragma once
// The libraries the vendor wheels load by name: the USB HID library and the maker's. Tests
// point them elsewhere.
#include <string>

struct TWheelLibraries {
    std::string hid = "libhidapi-hidraw.so.0";
    std::string fli = "libfli.so.2";
};

TWheelLibraries& WheelLibraries();
