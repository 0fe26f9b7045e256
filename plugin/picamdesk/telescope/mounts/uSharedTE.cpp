#include "plugin/picamdesk/telescope/mounts/uSharedTE.h"

#include "views/platform/RegisteredMessages.h"

#include <vector>

namespace {

// The start commands; a stop is its start + 4, and 9 stops everything.
enum : int {
    kSharedNorth = 1,
    kSharedSouth = 2,
    kSharedEast = 3,
    kSharedWest = 4,
    kSharedStopOffset = 4,
    kSharedStopAll = 9
};

void SendShared(int command) {
    BroadcastSend(kSharedPortMessage, command, 1);
}

} // namespace

TDeviceOutcome TSharedTE::Move(TMoveDirection direction, int ms) {
    std::vector<int> starts;
    if (MovesNorth(direction)) starts.push_back(kSharedNorth);
    if (MovesSouth(direction)) starts.push_back(kSharedSouth);
    if (MovesEast(direction)) starts.push_back(kSharedEast);
    if (MovesWest(direction)) starts.push_back(kSharedWest);
    for (int start : starts)
        SendShared(start);
    // A broadcast has no answer and cannot fail here.
    return EndMove(TDeviceOutcome::Sent(), ms, [&] {
        for (int start : starts)
            SendShared(start + kSharedStopOffset);
        return TDeviceOutcome::Sent();
    });
}

TDeviceOutcome TSharedTE::StopAll() {
    SendShared(kSharedStopAll);
    return TDeviceOutcome::Sent();
}
