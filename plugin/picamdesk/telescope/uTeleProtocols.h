#pragma once
// The mount lists of the telescope window: their texts, which class each entry makes and
// which entries need a port.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

#include <memory>
#include <string>
#include <vector>

// The entries of the goto list, in list order.
enum TGotoProtocol : int {
    gpCamera1Relays, gpCamera2Relays, gpSimulator, gpLx200, gpLx200Gps, gpEtx, gpAscom, gpCge, gpStarlight,
    gpCookbook300, gpCookbook9600, gpVssi, gpShared, gpMessage, gpMts, gpAudine, gpVerb, gpAdaptiveOptics,
    gpShoestringUsb, gpShoestringPar, gpCount
};

const std::vector<std::string>& GotoProtocolNames();
// "COM 1".."COM 16", then with the parallel ports "LPT 378", "LPT 3BC", "LPT 278".
std::vector<std::string> PortNames(bool withParallel);
// Null for an entry whose mount this build cannot make.
std::unique_ptr<TTelescope> CreateMount(int protocol);
bool NeedsPort(int protocol);
// The LX200, LX200GPS and ETX entries.
constexpr bool IsLx200Entry(int protocol) {
    return protocol == gpLx200 || protocol == gpLx200Gps || protocol == gpEtx;
}

// The guide list: "Same connection of GOTO", then the guide entries of the goto list.
std::vector<std::string> GuideProtocolNames();
// The goto-list entry of a guide entry; -1 for the same connection or an index out of range.
int GuideEntryProtocol(int guideIndex);
// The guide-list index of a goto-list entry; -1 when the guide list lacks it.
int GuideIndexOf(int protocol);
bool NeedsGuidePort(int guideIndex);
constexpr bool IsCameraRelays(int protocol) { return protocol == gpCamera1Relays || protocol == gpCamera2Relays; }
