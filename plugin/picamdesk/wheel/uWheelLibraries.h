#pragma once
// The libraries the vendor wheels load by name: the USB HID library and the maker's. Tests
// point them elsewhere.
#include "core/LibLog.h"
#include "core/LibSharedLibrary.h"

#include <string>

struct TWheelLibraries {
    std::string hid = "libhidapi-hidraw.so.0";
    std::string fli = "libfli.so.2";
};

TWheelLibraries& WheelLibraries();

// A system library opened once by its name and kept until the plug-in ends; null with a warning
// in the log when it cannot be opened.
void* OpenWheelLibrary(const std::string& name);

// Binds one entry of a wheel library; a missing entry is logged.
template <class F> bool WheelEntry(void* library, const char* name, F& entry) {
    std::string error;
    if (BindSharedLibraryEntry(library, name, entry, error)) return true;
    LogWarning(TLogCategory::Wheel, error);
    return false;
}
