#pragma once
// The device a camera driver library uses for each role: remembered in the user's settings of the
// program ("Tavro/Velmorix cameras.conf" under $XDG_CONFIG_HOME), chosen in the device chooser.
#include <string>

std::string RememberedCamera(const char* kind, int role);
void RememberCamera(const char* kind, int role, const std::string& id);

// The remembered id when silent and there is one; else the chooser's "Camera" devices on the
// route (INDI or Alpaca; for the guide role, INDI cameras' guide heads too), the choice remembered. False and the reason when none is chosen.
bool ChooseCamera(const char* kind, bool indi, int role, bool silent, std::string& id, std::string& error);
