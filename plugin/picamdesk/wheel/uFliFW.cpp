/*
 * Runs a filter wheel through the maker's library, opened by name and bound to function pointers
 * at the first connection. Connect loads the library, finds a device with FirstDevice and opens
 * it; GotoFilter then works on the handle in device_ until Disconnect closes it. The loaded
 * library is shared by all wheel objects of this file, while the handle belongs to one.
 */
#include "plugin/picamdesk/wheel/uFliFW.h"

#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/wheel/uWheelLibraries.h"

namespace {

// The maker's library of the wheel without its camera.
struct TFliLibrary {
    std::string name;
    void* handle = nullptr;
    long (*list)(long, char***) = nullptr;
    long (*freeList)(char**) = nullptr;
    long (*open)(long*, char*, long) = nullptr;
    long (*close)(long) = nullptr;
    long (*filterCount)(long, long*) = nullptr;
    long (*setFilterPos)(long, long) = nullptr;

    // Compares names so that a changed library name is opened anew, while an unchanged one keeps
    // its handle and pointers.
    bool Load() {
        if (handle != nullptr && name == WheelLibraries().fli) return true;
        name = WheelLibraries().fli;
        handle = OpenWheelLibrary(name);
        return handle != nullptr && WheelEntry(handle, "FLIList", list) && WheelEntry(handle, "FLIFreeList", freeList) &&
               WheelEntry(handle, "FLIOpen", open) && WheelEntry(handle, "FLIClose", close) &&
               WheelEntry(handle, "FLIGetFilterCount", filterCount) &&
               WheelEntry(handle, "FLISetFilterPos", setFilterPos);
    }
};

TFliLibrary& FliLibrary() {
    static TFliLibrary library;
    return library;
}

constexpr long kFliUsbWheel = 0x202, kFliSerialWheel = 0x203;

} // namespace

bool TFLIFW::Connect(int portNumber, int timing, bool) {
    PortNumber = portNumber;
    Timing = timing;
    TFliLibrary& fli = FliLibrary();
    if (!fli.Load()) {
        PluginErrorBox(fli.name + " not found.");
        return false;
    }
    long domain = kFliUsbWheel;
    std::string name = FirstDevice(domain);
    // domain is updated along with the search, because open needs the domain in which the name was
    // found.
    if (name.empty()) name = FirstDevice(domain = kFliSerialWheel);
    if (name.empty()) {
        PluginErrorBox("FLI device not found.");
        return false;
    }
    if (fli.open(&device_, name.data(), domain) != 0) {
        // 0 is the value that GotoFilter and Disconnect take for no open device.
        device_ = 0;
        PluginErrorBox("FLIOpen() failed.");
        return false;
    }
    long count = 0;
    fli.filterCount(device_, &count);
    FilterCount = static_cast<int>(count);
    PluginInfoBox("FLI filter wheel found: " + name + ". " + std::to_string(count) + " positions.");
    return true;
}

TDeviceOutcome TFLIFW::GotoFilter(int n) {
    if (device_ == 0) return TDeviceOutcome::NotSent("Device handle is zero.");
    CurrentFilter = n;
    // Positions count from 0 in the library: filter 5 is position 4.
    const long status = FliLibrary().setFilterPos(device_, n - 1);
    if (status != 0) return TDeviceOutcome::Refused("FLISetFilterPos() gave " + std::to_string(status));
    return TDeviceOutcome::Answered();
}

void TFLIFW::Disconnect() {
    if (device_ != 0) FliLibrary().close(device_);
    device_ = 0;
}

std::string TFLIFW::FirstDevice(long domain) {
    TFliLibrary& fli = FliLibrary();
    char** names = nullptr;
    if (fli.list(domain, &names) != 0 || names == nullptr) return {};
    std::string name = names[0] != nullptr ? names[0] : "";
    // name already holds its own copy, so the library's array can go back before the cut.
    fli.freeList(names);
    return name.substr(0, name.find(';'));
}
