#pragma once
// What the plug-in's ASCOM mount, focuser and filter wheel share: the chooser, and member reads
// that fall back to a value when the device call fails (a failed call is never passed on).
#include "views/platform/Automation.h"

#include <memory>
#include <string>

// Shows "DriverHelper.Chooser" for the device type ("Telescope", "Focuser", "FilterWheel") with
// the remembered id when it has at least 3 characters; chosen is empty when cancelled. False when
// the chooser cannot be made.
// The device connected last of the type in this run is given back once without the chooser.
bool ChooseAscomDevice(const std::string& deviceType, const std::string& remembered, std::string& chosen);
// Told by the mount, focuser and wheel when a device of the type has connected.
void RememberConnectedAscomDevice(const std::string& deviceType, const std::string& id);

bool AscomBool(TAutomationObject& device, const std::string& member, bool fallback);
// False (and value untouched) when the read fails or is no number.
bool AscomReal(TAutomationObject& device, const std::string& member, double& value);
bool AscomInteger(TAutomationObject& device, const std::string& member, int64_t& value);
