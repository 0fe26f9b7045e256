#pragma once
// The star atlas's way to the telescope of the camera plug-in, which only the program reaches:
// the program installs the link while its main window has the plug-ins.
#include <cstdint>
#include <functional>

// (kind, p1, p2, p3) as the camera plug-in's pi_command takes them.
using TPluginCommandLink = std::function<int32_t(int32_t kind, intptr_t p1, intptr_t p2, intptr_t p3)>;
void SetPluginCommandLink(TPluginCommandLink link);

// "Telescope GOTO": the chart centre (degrees) in millionths of a degree, rounded; nothing
// without a link. The answer is not used.
void TelescopeGoto(double ra, double dec);
