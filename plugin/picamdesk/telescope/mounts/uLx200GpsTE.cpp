#include "plugin/picamdesk/telescope/mounts/uLx200GpsTE.h"

#include <cstdio>

TDeviceOutcome TLx200GpsTE::Move(TMoveDirection direction, int ms) {
    static constexpr const char* guides[] = {":Mgw", ":Mge", ":Mgn", ":Mgs"};
    if (ms < 0 || rate_ != kGuideRate || direction > TMoveDirection::South) return TLx200TE::Move(direction, ms);
    if (ms == 0) return TDeviceOutcome::Sent();
    char command[32];
    std::snprintf(command, sizeof command, "%s%.4d#", guides[static_cast<int>(direction)], ms);
    TDeviceOutcome sent = Port.WriteText(command);
    if (sent) Sleep(ms);
    return sent;
}

TDeviceOutcome TLx200GpsTE::SetRate(int rate) {
    rate_ = rate;
    return TLx200TE::SetRate(rate);
}
