#pragma once
// INDI mounts, focusers and filter wheels as the automation objects the plug-in's ASCOM routes
// drive, by the id "indi:host:port/device": the members of the ASCOM Telescope, Focuser and
// FilterWheel interfaces become the device's standard properties (EQUATORIAL_EOD_COORD with
// ON_COORD_SET, TELESCOPE_ABORT_MOTION, TELESCOPE_PARK, TELESCOPE_TRACK_STATE,
// TELESCOPE_MOTION_NS/WE with TELESCOPE_SLEW_RATE, TELESCOPE_TIMED_GUIDE_NS/WE, ABS/REL_FOCUS_POSITION
// with FOCUS_MOTION and FOCUS_MAX, FOCUS_ABORT_MOTION where defined, FILTER_SLOT and FILTER_NAME).
// No member waits for the driver: a command is sent and answers at once (refused at once when the
// device is down, the property missing or a number outside the driver's range), and its course is
// read from its property: Slewing, IsMoving and a wheel's Position (-1) tell it under way from the
// moment it was sent until the driver answers, and fail with the driver's reason when it refused
// (or did not answer in time). Setting Connected (or a focuser's Link) opens the line and
// connects the device on a worker and waits for it at most kIndiConnectTimeoutMs; a device that
// drops is connected again on that worker, DeviceUp answering false meanwhile. Clearing it ends
// a try at once, closes the line and leaves the device connected for the server's other clients.
#include "views/platform/Automation.h"
#include "views/platform/IndiClient.h"

#include <memory>
#include <string>
#include <vector>

// Null when the id does not read.
std::unique_ptr<TAutomationObject> CreateIndiDevice(const std::string& programId);

// The interface bits that the ASCOM device types ("Telescope", "Focuser", "FilterWheel",
// "Camera") need of a device; 0 for another type.
int IndiInterfaceOfType(const std::string& deviceType);

struct TIndiListedDevice {
    std::string Name;
    int Interface = 0;
    // Defines a guide head, or may once connected (a camera defines its chips only then).
    bool GuideHead = false;
};
// The devices of a server that tell their interface; false and the reason when it cannot be asked
// (or an Interrupt of the client, which opens its own line to the server, ended the list).
bool ListIndiDevices(TIndiClient& client, const std::string& host, int port, std::vector<TIndiListedDevice>& devices,
                     std::string& error, int timeoutMs = kIndiConnectTimeoutMs);

// A camera's guide head (its CCD2 and GUIDER_* properties) is chosen by the camera's id with
// this ending: "indi:localhost:7624/CCD Simulator#guide head".
inline constexpr const char* kIndiGuideHeadTag = "#guide head";
// Takes the ending off a device name; true when it was there.
bool SplitIndiGuideHead(std::string& device);

// The chooser's INDI route: the usual server, the server of a remembered "indi:" id (empty for
// another id), and the server's devices of an ASCOM device type as ids and list labels, with a
// status line ("2 found", or why none); with guideHeads, each camera's guide head after it.
inline constexpr const char* kIndiDefaultServer = "localhost:7624";
std::string IndiServerOfId(const std::string& id);
using TIndiChoices = std::vector<std::pair<std::string, std::string>>;
void ListIndiChoices(TIndiClient& client, const std::string& host, int port, const std::string& deviceType,
                     TIndiChoices& choices, std::string& status, bool guideHeads = false);

// Connects a device and waits until the properties that its interface bits promise are defined,
// every step within the one time-out (an Interrupt of the client ends it at once). False and the
// reason when it does not come up in time.
bool ConnectIndiDevice(TIndiClient& client, const std::string& device, std::string& error,
                       int timeoutMs = kIndiConnectTimeoutMs);

void RegisterIndiClasses();
