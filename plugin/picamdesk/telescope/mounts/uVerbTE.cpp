#include "plugin/picamdesk/telescope/mounts/uVerbTE.h"

#include <string>

TDeviceOutcome TVerbTE::Send(int mask) {
    if (mask == 0) {
        TDeviceOutcome rts = Port.SetRTS(false);
        Sleep(20);
        return FirstFailure(rts, Port.SetDTR(false));
    }
    // "U" carries five pulses, "@" two and 0x80 one.
    std::string pulses(static_cast<size_t>(mask / 5), 'U');
    pulses.append(static_cast<size_t>(mask % 5 / 2), '@');
    pulses.append(static_cast<size_t>(mask % 5 % 2), '\x80');
    TDeviceOutcome sent = Port.SetDTR(true);
    Sleep(20);
    sent = FirstFailure(sent, Port.WriteText(pulses));
    Sleep(20);
    return FirstFailure(sent, Port.SetRTS(true));
}

TDeviceOutcome TVerbTE::Move(TMoveDirection direction, int ms) {
    static constexpr int masks[] = {2, 1, 4, 8, 5, 9, 6, 10};
    return EndMove(Send(masks[static_cast<int>(direction)]), ms, [this] { return Send(0); });
}
