#include "plugin/picamdesk/telescope/mounts/uEtxTE.h"

TDeviceOutcome TEtxTE::Move(TMoveDirection direction, int ms) {
    return EndMove(Port.WriteText(MoveCommand(direction)), ms, [this] { return StopAll(); });
}

TDeviceOutcome TEtxTE::SetRate(int rate) {
    const char* command = "#";
    if (rate == kGuideRate) command = "#:Sw2#";
    else if (rate == kCentreRate || rate == kFindRate) command = "#:Sw3#";
    else if (rate == kSlewRate) command = "#:Sw4#";
    return Port.WriteText(command);
}
