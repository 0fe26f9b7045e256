#include "plugin/picamdesk/telescope/mounts/uEtxTE.h"

void TEtxTE::Move(TMoveDirection direction, int ms) {
    Port.WriteText(MoveCommand(direction));
    if (ms < 0) return;
    Sleep(ms);
    StopAll();
}

void TEtxTE::SetRate(int rate) {
    const char* command = "#";
    if (rate == kGuideRate) command = "#:Sw2#";
    else if (rate == kCentreRate || rate == kFindRate) command = "#:Sw3#";
    else if (rate == kSlewRate) command = "#:Sw4#";
    Port.WriteText(command);
}
