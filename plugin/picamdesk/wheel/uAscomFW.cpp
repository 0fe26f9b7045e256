/*
 * Drives a filter wheel through an automation object made from a program id. Connect picks the id,
 * makes the object, and reads its position and filter names. A change is started by StartFilter
 * and then followed by repeated TurnEnded calls, either from outside or in GotoFilter's blocking
 * loop. The device counts positions from 0 and the rest of the code counts filters from 1, with 0
 * for an unknown filter.
 */
#include "plugin/picamdesk/wheel/uAscomFW.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/ports/uAscomDevices.h"

#include <QJsonArray>
#include <QJsonDocument>

// One id shared by all wheel objects; callers get a reference, so Connect updates it in place.
std::string& AscomWheelProgramId() {
    static std::string programId;
    return programId;
}

namespace {

// The names of the device's "Names" list, empty when it has none.
std::vector<std::string> AscomWheelNames(TAutomationObject& wheel) {
    const TAutomationResult result = wheel.Get("Names");
    const auto* text = std::get_if<std::string>(&result.Value);
    if (!result.Ok || text == nullptr) return {};
    const QJsonDocument list = QJsonDocument::fromJson(QByteArray::fromStdString(*text));
    std::vector<std::string> names;
    // An entry that is not a string becomes an empty name instead of being skipped, so later names
    // keep their positions.
    for (const QJsonValue& name : list.array()) names.push_back(name.toString().trimmed().toStdString());
    return names;
}

} // namespace

TAscomFW::TAscomFW() = default;
TAscomFW::~TAscomFW() = default;

bool TAscomFW::DeviceUp() { return wheel_ != nullptr && wheel_->DeviceUp(); }

bool TAscomFW::Connect(int portNumber, int timing, bool showErrors) {
    PortNumber = portNumber;
    Timing = timing;
    std::string& remembered = AscomWheelProgramId();
    std::string id = remembered;
    // The chooser comes up when errors may be shown or no usable id is remembered; otherwise the
    // remembered wheel is connected without asking.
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
    // Remembered before the connection is tested, so a later silent connect tries the same wheel
    // again.
    remembered = id;
    int64_t position = 0;
    // A readable position is the test for a working wheel. A negative one passes as well and
    // leaves the current filter at 0.
    if (!wheel_->Put("Connected", true).Ok || !AscomInteger(*wheel_, "Position", position)) {
        wheel_.reset();
        if (showErrors) PluginErrorBox("Filter wheel not recognized.");
        return false;
    }
    DeviceNames = AscomWheelNames(*wheel_);
    // Without names the count is taken as 12.
    FilterCount = DeviceNames.empty() ? 12 : static_cast<int>(DeviceNames.size());
    CurrentFilter = position >= 0 ? static_cast<int>(position) + 1 : 0;
    RememberConnectedAscomDevice("FilterWheel", id);
    return true;
}

TDeviceOutcome TAscomFW::GotoFilter(int n) {
    TDeviceOutcome outcome = StartFilter(n);
    if (!outcome) return outcome;
    while (!TurnEnded(outcome)) DeskServices().Sleep(kPollMs);
    return outcome;
}

TDeviceOutcome TAscomFW::StartFilter(int n) {
    // Cleared first, so that after a failed start TurnEnded reports the end at once and leaves the
    // outcome alone.
    target_ = 0;
    if (!wheel_) return TDeviceOutcome::NotSent("no wheel is connected");
    // Filter 3 is sent as position 2.
    const TAutomationResult sent = wheel_->Put("Position", static_cast<int64_t>(n - 1));
    if (!sent.Ok) {
        // The change did not start, so the wheel is asked where it really is.
        CurrentFilter = Position();
        return TDeviceOutcome::Refused(sent.Error);
    }
    target_ = n;
    start_ = DeskServices().TickCount();
    return TDeviceOutcome::Sent();
}

// The outcome is written only when the change ends: by a failed read, by arrival or after 30
// seconds. A wheel still turning reports -1, which sets the current filter to 0 and keeps the wait
// going.
bool TAscomFW::TurnEnded(TDeviceOutcome& outcome) {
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

int TAscomFW::Position() {
    int64_t position = -1;
    CurrentFilter =
        wheel_ && AscomInteger(*wheel_, "Position", position) && position >= 0 ? static_cast<int>(position) + 1 : 0;
    return CurrentFilter;
}

void TAscomFW::Disconnect() {
    // The answer is ignored, so the object is released even when the driver refuses.
    if (wheel_) wheel_->Put("Connected", false);
    wheel_.reset();
}

void TAscomFW::SetupDialog() {
    if (wheel_) wheel_->Call("SetupDialog", {});
}
