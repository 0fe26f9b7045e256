#include "plugin/picamdesk/telescope/mounts/uVssiTE.h"

bool TVssiTE::Connect(int portNumber, bool showErrors, bool) {
    if (!OpenPortAt(portNumber, 6, showErrors)) return false;
    return StopAll().Ok();
}

TDeviceOutcome TVssiTE::Move(TMoveDirection direction, int ms) {
    const bool west = MovesWest(direction);
    if (!west && !MovesEast(direction)) {
        // Declination is not wired: the move only takes its time.
        Sleep(ms);
        return TDeviceOutcome::Refused("this cable moves in right ascension only");
    }
    auto setLine = [&](bool on) { return west ? Port.SetDTR(on) : Port.SetRTS(on); };
    return EndMove(setLine(true), ms, [&] { return setLine(false); });
}

TDeviceOutcome TVssiTE::StopAll() {
    TDeviceOutcome rts = Port.SetRTS(false);
    return FirstFailure(rts, Port.SetDTR(false));
}
