#include "plugin/picamdesk/ports/uAscomDevices.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "views/platform/AlpacaClient.h"

#include <map>

namespace {

// By device type, the device connected last in this run, until it is asked for again.
std::map<std::string, std::string>& ConnectedThisRun() {
    static std::map<std::string, std::string> connected;
    return connected;
}

} // namespace

void RememberConnectedAscomDevice(const std::string& deviceType, const std::string& id) {
    ConnectedThisRun()[deviceType] = id;
}

bool ChooseAscomDevice(const std::string& deviceType, const std::string& remembered, std::string& chosen) {
    chosen.clear();
    // Connect after Disconnect: the same device again. Taken once, so a failed reconnect chooses anew.
    if (const auto again = ConnectedThisRun().extract(deviceType); !again.empty() && again.mapped() == remembered) {
        chosen = remembered;
        return true;
    }
    const std::unique_ptr<TAutomationObject> chooser = DeskServices().CreateObject(kAlpacaChooserId);
    if (chooser == nullptr || !chooser->Put("DeviceType", deviceType).Ok) return false;
    const TAutomationResult result =
        remembered.size() >= 3 ? chooser->Call("Choose", {remembered}) : chooser->Call("Choose", {});
    if (!result.Ok) return false;
    if (const auto* id = std::get_if<std::string>(&result.Value)) chosen = *id;
    return true;
}

bool AscomBool(TAutomationObject& device, const std::string& member, bool fallback) {
    const TAutomationResult result = device.Get(member);
    int64_t number = 0;
    return result.Ok && AutomationInteger(result.Value, number) ? number != 0 : fallback;
}

bool AscomReal(TAutomationObject& device, const std::string& member, double& value) {
    const TAutomationResult result = device.Get(member);
    if (!result.Ok) return false;
    if (const auto* d = std::get_if<double>(&result.Value)) {
        value = *d;
        return true;
    }
    if (const auto* i = std::get_if<int64_t>(&result.Value)) {
        value = static_cast<double>(*i);
        return true;
    }
    return false;
}

bool AscomInteger(TAutomationObject& device, const std::string& member, int64_t& value) {
    const TAutomationResult result = device.Get(member);
    return result.Ok && AutomationInteger(result.Value, value);
}
