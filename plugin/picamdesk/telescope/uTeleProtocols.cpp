/*
 * Keeps the goto list and the guide list in step with the mount classes behind them. A goto entry
 * is its TGotoProtocol value, which indexes the texts, selects the class and decides about the
 * port. The guide list is a subset with its own numbering, where 0 means sharing the goto
 * connection, so a guide index has to pass through GuideEntryProtocol before any goto function can
 * use it.
 */
#include "plugin/picamdesk/telescope/uTeleProtocols.h"

#include "plugin/picamdesk/telescope/mounts/uAscomTE.h"
#include "plugin/picamdesk/telescope/mounts/uAudineTE.h"
#include "plugin/picamdesk/telescope/mounts/uCgeTE.h"
#include "plugin/picamdesk/telescope/mounts/uCookbookTE.h"
#include "plugin/picamdesk/telescope/mounts/uDriverCameraTE.h"
#include "plugin/picamdesk/telescope/mounts/uEtxTE.h"
#include "plugin/picamdesk/telescope/mounts/uLx200GpsTE.h"
#include "plugin/picamdesk/telescope/mounts/uMessageTE.h"
#include "plugin/picamdesk/telescope/mounts/uMtsTE.h"
#include "plugin/picamdesk/telescope/mounts/uSXAdOpTE.h"
#include "plugin/picamdesk/telescope/mounts/uSharedTE.h"
#include "plugin/picamdesk/telescope/mounts/uShoestringParTE.h"
#include "plugin/picamdesk/telescope/mounts/uShoestringUsbTE.h"
#include "plugin/picamdesk/telescope/uSimulatorTE.h"
#include "plugin/picamdesk/telescope/mounts/uStarlightTE.h"
#include "plugin/picamdesk/telescope/mounts/uVerbTE.h"

#include <iterator>

// The order must match TGotoProtocol, because GuideProtocolNames indexes this list with enum
// values: gpStarlight is 8 and finds the ninth text. A text inserted without its enum value would
// shift all later ones.
const std::vector<std::string>& GotoProtocolNames() {
    static const std::vector<std::string> names = {
        "Camera 1 relays", "Camera 2 relays", "Telescope Simulator", "GOTO-LX200 compatible", "GOTO-LX200GPS",
        "GOTO-ETX compatible", "ASCOM Driver", "Celestron CGE/Nexstar", "Starlight-Xpress Relay box, ST4 mode",
        "Cookbook Relay box 300 baud", "Cookbook Relay box 9600 baud", "VSSI direct cable",
        "LX200 Shared port with SkyMap PRO", "Interprocess communication", "MTS-3", "Audine Relay box (not available on this system)",
        "Verb Relay box", "Starlight-Xpress Adaptive Optics", "Shoestring GP USB", "Shoestring GP parallel port"};
    return names;
}

// The serial ports take indexes 0 to 15, so index 4 is "COM 5"; the parallel ports, when asked
// for, follow from index 16.
std::vector<std::string> PortNames(bool withParallel) {
    std::vector<std::string> names;
    for (int n = 1; n <= 16; ++n) names.push_back("COM " + std::to_string(n));
    if (withParallel) names.insert(names.end(), {"LPT 378", "LPT 3BC", "LPT 278"});
    return names;
}

// Each call makes a new, separate mount that the caller owns. A number outside the list, such as
// the -1 of GuideEntryProtocol, gives null.
std::unique_ptr<TTelescope> CreateMount(int protocol) {
    switch (protocol) {
    case gpCamera1Relays: return std::make_unique<TDriverCCDTE>();
    case gpCamera2Relays: return std::make_unique<TDriverGUDTE>();
    case gpSimulator: return std::make_unique<TSimulatorTE>();
    case gpLx200: return std::make_unique<TLx200TE>();
    case gpLx200Gps: return std::make_unique<TLx200GpsTE>();
    case gpEtx: return std::make_unique<TEtxTE>();
    case gpAscom: return std::make_unique<TAscomTE>();
    case gpCge: return std::make_unique<TCgeTE>();
    case gpStarlight: return std::make_unique<TStarlightTE>();
    case gpCookbook300: return std::make_unique<TCb300TE>();
    case gpCookbook9600: return std::make_unique<TCb9600TE>();
    case gpVssi: return std::make_unique<TVssiTE>();
    case gpShared: return std::make_unique<TSharedTE>();
    case gpMessage: return std::make_unique<TMessageTE>();
    case gpMts: return std::make_unique<TMtsTE>();
    case gpAudine: return std::make_unique<TAudineTE>();
    case gpVerb: return std::make_unique<TVerbTE>();
    case gpAdaptiveOptics: return std::make_unique<TSXAdOpTE>();
    case gpShoestringUsb: return std::make_unique<TShoestringUsbTE>();
    case gpShoestringPar: return std::make_unique<TShoestringParTE>();
    default: return nullptr;
    }
}

// Names only the entries without a port, so a new entry needs one unless it is added here. Numbers
// outside the list also answer true.
bool NeedsPort(int protocol) {
    switch (protocol) {
    case gpCamera1Relays: case gpCamera2Relays: case gpSimulator: case gpAscom: case gpShared: case gpMessage:
    case gpShoestringUsb: return false;
    default: return true;
    }
}

namespace {

// The position plus one is the guide index, so reordering renumbers the guide list. The LX200
// family, ASCOM, CGE and shared-port entries are left out.
constexpr int kGuideEntries[] = {gpCamera1Relays, gpCamera2Relays, gpSimulator, gpStarlight, gpCookbook300,
                                 gpCookbook9600,  gpVssi,          gpMessage,   gpMts,       gpAudine,
                                 gpVerb,          gpAdaptiveOptics, gpShoestringUsb, gpShoestringPar};
constexpr int kGuideEntryCount = static_cast<int>(std::size(kGuideEntries));

} // namespace

std::vector<std::string> GuideProtocolNames() {
    std::vector<std::string> names = {"Same connection of GOTO"};
    for (int protocol : kGuideEntries) names.push_back(GotoProtocolNames()[static_cast<size_t>(protocol)]);
    return names;
}

// Guide index 4 reads element 3, gpStarlight; 0 and 15 both give -1.
int GuideEntryProtocol(int guideIndex) {
    return guideIndex >= 1 && guideIndex <= kGuideEntryCount ? kGuideEntries[guideIndex - 1] : -1;
}

// The inverse of GuideEntryProtocol: gpMessage is element 7 and gives 8. It never answers 0, since
// that entry has no protocol of its own.
int GuideIndexOf(int protocol) {
    for (int n = 0; n < kGuideEntryCount; ++n)
        if (kGuideEntries[n] == protocol) return n + 1;
    return -1;
}

bool NeedsGuidePort(int guideIndex) {
    const int protocol = GuideEntryProtocol(guideIndex);
    // The range test must come first: NeedsPort would answer true for -1 and ask for a port on the
    // shared connection.
    return protocol >= 0 && NeedsPort(protocol);
}
