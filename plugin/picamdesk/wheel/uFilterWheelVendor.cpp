// The wheels reached through libraries of their makers, opened at run time, and through an
// automation object.
#include "plugin/picamdesk/wheel/uFilterWheelVendor.h"

#include "core/LibLog.h"
#include "core/LibSharedLibrary.h"
#include "plugin/picamdesk/ports/uAscomDevices.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/wheel/uFilterWheel.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"

#include <QJsonArray>
#include <QJsonDocument>


// The names live in a function static built at the first call and are handed out by reference, so
// a caller can replace them before a wheel connects. The Load methods compare them with the name
// they last opened, so a changed name takes effect at the next Connect.
TWheelLibraries& WheelLibraries() {
    static TWheelLibraries libraries;
    return libraries;
}

// The id outlives the wheel objects, which are made anew for each connection. TAscomFW::Connect
// reads it and writes the chosen one back through this reference.
std::string& AscomWheelProgramId() {
    static std::string programId;
    return programId;
}

namespace {

// A system library opened once by its name and kept until the plug-in ends.
void* OpenWheelLibrary(const std::string& name) {
    std::string error;
    // An empty path means the lookup by name found nothing. Opening is then skipped and error
    // stays empty, so the log line is built from the name instead.
    const std::string path = SystemLibraryPath(name);
    void* library = path.empty() ? nullptr : OpenSharedLibrary(path, error);
    if (library == nullptr) LogWarning(TLogCategory::Wheel, path.empty() ? "No system library " + name : error);
    return library;
}

// Fills one function pointer of a library record. F is deduced from the member passed in, and that
// declaration is the only description of the C signature here, so it has to match the library's
// header. A missing entry is logged and gives false, which stops the && chain in Load.
template <class F> bool WheelEntry(void* library, const char* name, F& entry) {
    std::string error;
    if (BindSharedLibraryEntry(library, name, entry, error)) return true;
    LogWarning(TLogCategory::Wheel, error);
    return false;
}

// The head of the USB HID library's device record.
struct THidDeviceInfo {
    // These fields must keep the order and types of the library's own record. The library
    // allocates the records and this code reads them through its pointer, so the shortened type
    // must not be created, copied or used to step through an array.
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

    // A library already open under the configured name is reused without another hid_init.
    // Otherwise the chain stops at the first entry that does not bind, so hid_init runs last, with
    // all the pointers set; it gives 0 on success.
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

// Drives the wheel with three-byte HID reports. device_ is null whenever no device is open, and
// GotoFilter and Disconnect test for that. StartFilter is inherited, so a change runs wholly
// inside GotoFilter and is over when that returns.
class TStarlightFW : public TFilterWheel {
public:
    // The base destructor does not call Disconnect, so without this the HID handle would stay
    // open. Virtual calls in a destructor stop at the class being destroyed; the qualified name
    // says so.
    ~TStarlightFW() override { TStarlightFW::Disconnect(); }
    bool Connect(int portNumber, int timing, bool) override {
        PortNumber = portNumber;
        Timing = timing;
        THidLibrary& hid = HidLibrary();
        if (!hid.Load()) {
            PluginErrorBox("Error: Cannot find system library " + hid.name);
            return false;
        }
        THidDeviceInfo* list = hid.enumerate(kStarlightVendor, kStarlightProduct);
        // The path is copied into a string before freeEnumeration releases the records that hold
        // it. Only the head of the list is looked at, so with two such wheels attached the first
        // one listed is used.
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
        // The wheel is not asked for its number of positions; the window's maximum of twelve is
        // taken.
        FilterCount = 12;
        return true;
    }
    TDeviceOutcome GotoFilter(int n) override {
        if (device_ == nullptr) return TDeviceOutcome::NotSent("the wheel is not open");
        THidLibrary& hid = HidLibrary();
        // The first byte is the HID report number, 0 for a device without numbered reports. The
        // filter follows, still counted from 1, so filter 3 goes out as 00 03 00. hid_write counts
        // the report number as well, hence the comparison with 3.
        const unsigned char report[3] = {0x00, static_cast<unsigned char>(n), 0x00};
        unsigned char answer[3] = {};
        CurrentFilter = n;
        if (hid.write(device_, report, 3) != 3) return TDeviceOutcome::NotSent("the USB write failed");
        if (hid.readTimeout(device_, answer, 3, 1000) < 0) return TDeviceOutcome::NoAnswer("the USB read failed");
        return TDeviceOutcome::Answered();
    }
    void Disconnect() override {
        if (device_ != nullptr) HidLibrary().close(device_);
        // Clearing the handle makes a second call do nothing, which matters because the destructor
        // calls this again after an explicit Disconnect.
        device_ = nullptr;
    }

private:
    void* device_ = nullptr;
};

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

class TFLIFW : public TFilterWheel {
public:
    ~TFLIFW() override { TFLIFW::Disconnect(); }
    bool Connect(int portNumber, int timing, bool) override {
        PortNumber = portNumber;
        Timing = timing;
        TFliLibrary& fli = FliLibrary();
        if (!fli.Load()) {
            PluginErrorBox(fli.name + " not found.");
            return false;
        }
        long domain = kFliUsbWheel;
        std::string name = FirstDevice(domain);
        // The assignment inside the argument is needed: domain must name the kind of wheel that
        // was found, because open below takes the same value.
        if (name.empty()) name = FirstDevice(domain = kFliSerialWheel);
        if (name.empty()) {
            PluginErrorBox("FLI device not found.");
            return false;
        }
        if (fli.open(&device_, name.data(), domain) != 0) {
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
    TDeviceOutcome GotoFilter(int n) override {
        if (device_ == 0) return TDeviceOutcome::NotSent("Device handle is zero.");
        CurrentFilter = n;
        // The library counts positions from 0 and the window from 1, so filter 1 is sent as
        // position 0.
        const long status = FliLibrary().setFilterPos(device_, n - 1);
        if (status != 0) return TDeviceOutcome::Refused("FLISetFilterPos() gave " + std::to_string(status));
        return TDeviceOutcome::Answered();
    }
    void Disconnect() override {
        if (device_ != 0) FliLibrary().close(device_);
        device_ = 0;
    }

private:
    // The first listed device of the domain, cut before its ";".
    static std::string FirstDevice(long domain) {
        TFliLibrary& fli = FliLibrary();
        char** names = nullptr;
        if (fli.list(domain, &names) != 0 || names == nullptr) return {};
        // A null first entry means an empty list and gives an empty name. The text has to be
        // copied before freeList releases the array and its strings.
        std::string name = names[0] != nullptr ? names[0] : "";
        fli.freeList(names);
        // Without a ";" find gives npos and substr keeps the whole text; "wheel0;Model" becomes
        // "wheel0".
        return name.substr(0, name.find(';'));
    }

    long device_ = 0;
};

// The names of the device's "Names" list, empty when it has none.
std::vector<std::string> AscomWheelNames(TAutomationObject& wheel) {
    const TAutomationResult result = wheel.Get("Names");
    const auto* text = std::get_if<std::string>(&result.Value);
    if (!result.Ok || text == nullptr) return {};
    // The list arrives as the text of a JSON array. Text that is not one gives an empty array and
    // so no names; an entry that is not a string becomes an empty name and keeps its place, so
    // index i still belongs to filter i + 1.
    const QJsonDocument list = QJsonDocument::fromJson(QByteArray::fromStdString(*text));
    std::vector<std::string> names;
    for (const QJsonValue& name : list.array()) names.push_back(name.toString().trimmed().toStdString());
    return names;
}

// A filter wheel object made by program id. A change is done when the wheel reports the new
// position; it reports -1 while it turns, and a failed read is the driver's refusal of it.
class TAscomFW : public TFilterWheel {
public:
    static constexpr int kMoveTimeoutMs = 30000, kPollMs = 200;

    // Where the wheel said it was when it connected.
    int InitialFilter() override { return CurrentFilter; }
    bool DeviceUp() override { return wheel_ != nullptr && wheel_->DeviceUp(); }

    bool Connect(int portNumber, int timing, bool showErrors) override {
        PortNumber = portNumber;
        Timing = timing;
        std::string& remembered = AscomWheelProgramId();
        std::string id = remembered;
        // The chooser opens when the user asked for the connection, or when the remembered id is
        // too short to use. Otherwise the remembered id is taken silently. The choice goes into
        // the copy, so cancelling leaves the remembered id as it was.
        if (showErrors || remembered.size() < 3) {
            if (!ChooseAscomDevice("FilterWheel", remembered, id)) {
                if (showErrors) PluginErrorBox("ASCOM drivers not found.");
                return false;
            }
            if (id.empty()) return false; // cancelled
        }
        wheel_ = DeskServices().CreateObject(id);
        if (!wheel_) {
            if (showErrors) PluginErrorBox("ASCOM filter wheel not found.");
            return false;
        }
        remembered = id;
        int64_t position = 0;
        // Reading the position is part of the test: an object that accepts Connected but has no
        // readable integer position is dropped, and wheel_ is null again as before the attempt.
        if (!wheel_->Put("Connected", true).Ok || !AscomInteger(*wheel_, "Position", position)) {
            wheel_.reset();
            if (showErrors) PluginErrorBox("Filter wheel not recognized.");
            return false;
        }
        DeviceNames = AscomWheelNames(*wheel_);
        FilterCount = DeviceNames.empty() ? 12 : static_cast<int>(DeviceNames.size());
        // The driver counts from 0, so 0 becomes filter 1 and 4 becomes filter 5. A negative
        // position, given while turning, becomes 0 for unknown.
        CurrentFilter = position >= 0 ? static_cast<int>(position) + 1 : 0;
        RememberConnectedAscomDevice("FilterWheel", id);
        return true;
    }
    // Blocks for the whole change by sleeping between calls of TurnEnded, which takes over outcome
    // and puts the final result in it. A start that failed returns at once.
    TDeviceOutcome GotoFilter(int n) override {
        TDeviceOutcome outcome = StartFilter(n);
        if (!outcome) return outcome;
        while (!TurnEnded(outcome)) DeskServices().Sleep(kPollMs);
        return outcome;
    }
    TDeviceOutcome StartFilter(int n) override {
        // Cleared first, so that after a failed start TurnEnded finds no change under way and
        // answers true at once.
        target_ = 0;
        if (!wheel_) return TDeviceOutcome::NotSent("no wheel is connected");
        const TAutomationResult sent = wheel_->Put("Position", static_cast<int64_t>(n - 1));
        if (!sent.Ok) {
            // After a refusal the wheel is asked where it stands, since the requested filter was
            // not taken.
            CurrentFilter = Position();
            return TDeviceOutcome::Refused(sent.Error);
        }
        target_ = n;
        start_ = DeskServices().TickCount();
        return TDeviceOutcome::Sent();
    }
    // One poll of the change StartFilter began. A failed read ends it as refused; position -1, or
    // a filter other than the target, keeps it going until the time is up. For target 3, a read of
    // 2 gives CurrentFilter 3 and ends it as answered. With no change under way, outcome is left
    // untouched.
    bool TurnEnded(TDeviceOutcome& outcome) override {
        if (target_ == 0) return true;
        if (!wheel_) {
            target_ = 0;
            outcome = TDeviceOutcome::NotSent("no wheel is connected");
            return true;
        }
        const TAutomationResult read = wheel_->Get("Position");
        int64_t position = -1;
        const bool known = read.Ok && AutomationInteger(read.Value, position) && position >= 0;
        CurrentFilter = known ? static_cast<int>(position) + 1 : 0;
        if (!read.Ok) outcome = TDeviceOutcome::Refused(read.Error);
        else if (CurrentFilter == target_) outcome = TDeviceOutcome::Answered();
        else if (DeskServices().TickCount() - start_ >= static_cast<uint32_t>(kMoveTimeoutMs))
            outcome = TDeviceOutcome::NoAnswer("the wheel did not reach filter " + std::to_string(target_) + " in " +
                                               std::to_string(kMoveTimeoutMs / 1000) + " s");
        else return false;
        target_ = 0;
        return true;
    }
    // Asks the driver at each call instead of returning the last filter sent, and stores the
    // answer in CurrentFilter. No wheel, a failed read and a negative position all give 0.
    int Position() override {
        int64_t position = -1;
        CurrentFilter = wheel_ && AscomInteger(*wheel_, "Position", position) && position >= 0
                            ? static_cast<int>(position) + 1
                            : 0;
        return CurrentFilter;
    }
    void Disconnect() override {
        if (wheel_) wheel_->Put("Connected", false);
        wheel_.reset();
    }
    void SetupDialog() override {
        if (wheel_) wheel_->Call("SetupDialog", {});
    }

private:
    std::unique_ptr<TAutomationObject> wheel_;
    int target_ = 0; // the filter of the change under way, 0 when none
    uint32_t start_ = 0;
};

} // namespace

std::unique_ptr<TFilterWheel> MakeStarlightWheel() { return std::make_unique<TStarlightFW>(); }
std::unique_ptr<TFilterWheel> MakeFliWheel() { return std::make_unique<TFLIFW>(); }
std::unique_ptr<TFilterWheel> MakeAscomWheel() { return std::make_unique<TAscomFW>(); }
