#include "plugin/picamdesk/telescope/mounts/uLx200GpsTE.h"

#include <cstdio>

void TLx200GpsTE::Move(TMoveDirection direction, int ms) {
    static constexpr const char* guides[] = {":Mgw", ":Mge", ":Mgn", ":Mgs"};
    if (ms < 0 || rate_ != kGuideRate || direction > TMoveDirection::South) {
        TLx200TE::Move(direction, ms);
        return;
    }
    if (ms == 0) return;
    char command[32];
    std::snprintf(command, sizeof command, "%s%.4d#", guides[static_cast<int>(direction)], ms);
    Port.WriteText(command);
    Sleep(ms);
}

void TLx200GpsTE::SetRate(int rate) {
    rate_ = rate;
    TLx200TE::SetRate(rate);
}
