#include "plugin/picamdesk/wheel/uStarlightFW.h"

#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/wheel/uWheelLibraries.h"

namespace {

// The head of the USB HID library's device record.
struct THidDeviceInfo {
    char* path;
    unsigned short vendor_id, product_id;
    // The library's later fields are not read.
};

// The USB HID entries of the wheel.
struct THidLibrary {
    std::string name;
    void* handle = nullptr;
    int (*init)() = nullptr;
    THidDeviceInfo* (*enumerate)(unsigned short, unsigned short) = nullptr;
    void (*freeEnumeration)(THidDeviceInfo*) = nullptr;
    void* (*openPath)(const char*) = nullptr;
    int (*write)(void*, const unsigned char*, size_t) = nullptr;
    int (*readTimeout)(void*, unsigned char*, size_t, int) = nullptr;
    void (*close)(void*) = nullptr;

    bool Load() {
        if (handle != nullptr && name == WheelLibraries().hid) return true;
        name = WheelLibraries().hid;
        handle = OpenWheelLibrary(name);
        return handle != nullptr && WheelEntry(handle, "hid_init", init) &&
               WheelEntry(handle, "hid_enumerate", enumerate) &&
               WheelEntry(handle, "hid_free_enumeration", freeEnumeration) &&
               WheelEntry(handle, "hid_open_path", openPath) && WheelEntry(handle, "hid_write", write) &&
               WheelEntry(handle, "hid_read_timeout", readTimeout) && WheelEntry(handle, "hid_close", close) &&
               init() == 0;
    }
};

THidLibrary& HidLibrary() {
    static THidLibrary library;
    return library;
}

constexpr unsigned short kStarlightVendor = 0x1278, kStarlightProduct = 0x0920;

} // namespace

bool TStarlightFW::Connect(int portNumber, int timing, bool) {
    PortNumber = portNumber;
    Timing = timing;
    THidLibrary& hid = HidLibrary();
    if (!hid.Load()) {
        PluginErrorBox("Error: Cannot find system library " + hid.name);
        return false;
    }
    THidDeviceInfo* list = hid.enumerate(kStarlightVendor, kStarlightProduct);
    const std::string path = list != nullptr && list->path != nullptr ? list->path : "";
    if (list != nullptr) hid.freeEnumeration(list);
    if (path.empty()) {
        PluginErrorBox("Error: Cannot find device (PID/VID 1278 0920)");
        return false;
    }
    device_ = hid.openPath(path.c_str());
    if (device_ == nullptr) {
        PluginErrorBox("USB Error: Cannot open " + path);
        return false;
    }
    FilterCount = 12;
    return true;
}

TDeviceOutcome TStarlightFW::GotoFilter(int n) {
    if (device_ == nullptr) return TDeviceOutcome::NotSent("the wheel is not open");
    THidLibrary& hid = HidLibrary();
    const unsigned char report[3] = {0x00, static_cast<unsigned char>(n), 0x00};
    unsigned char answer[3] = {};
    CurrentFilter = n;
    if (hid.write(device_, report, 3) != 3) return TDeviceOutcome::NotSent("the USB write failed");
    if (hid.readTimeout(device_, answer, 3, 1000) < 0) return TDeviceOutcome::NoAnswer("the USB read failed");
    return TDeviceOutcome::Answered();
}

void TStarlightFW::Disconnect() {
    if (device_ != nullptr) HidLibrary().close(device_);
    device_ = nullptr;
}
