#include "plugin/picamdesk/telescope/mounts/uVerbTE.h"

#include <string>

void TVerbTE::Send(int mask) {
    if (mask == 0) {
        Port.SetRTS(false);
        Sleep(20);
        Port.SetDTR(false);
        return;
    }
    // "U" carries five pulses, "@" two and 0x80 one.
    std::string pulses(static_cast<size_t>(mask / 5), 'U');
    pulses.append(static_cast<size_t>(mask % 5 / 2), '@');
    pulses.append(static_cast<size_t>(mask % 5 % 2), '\x80');
    Port.SetDTR(true);
    Sleep(20);
    Port.WriteText(pulses);
    Sleep(20);
    Port.SetRTS(true);
}

void TVerbTE::Move(TMoveDirection direction, int ms) {
    static constexpr int masks[] = {2, 1, 4, 8, 5, 9, 6, 10};
    Send(masks[static_cast<int>(direction)]);
    if (ms < 0) return;
    Sleep(ms);
    Send(0);
}
