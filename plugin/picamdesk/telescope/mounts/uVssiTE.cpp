#include "plugin/picamdesk/telescope/mounts/uVssiTE.h"

bool TVssiTE::Connect(int portNumber, bool showErrors, bool) {
    if (!OpenPortAt(portNumber, 6, showErrors)) return false;
    Port.SetRTS(false);
    Port.SetDTR(false);
    return true;
}

void TVssiTE::Move(TMoveDirection direction, int ms) {
    const bool west = MovesWest(direction);
    if (!west && !MovesEast(direction)) {
        Sleep(ms);
        return;
    }
    auto setLine = [&](bool on) { west ? Port.SetDTR(on) : Port.SetRTS(on); };
    setLine(true);
    if (ms < 0) return;
    Sleep(ms);
    setLine(false);
}

void TVssiTE::StopAll() {
    Port.SetRTS(false);
    Port.SetDTR(false);
}
