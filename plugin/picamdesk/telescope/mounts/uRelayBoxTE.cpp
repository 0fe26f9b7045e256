#include "plugin/picamdesk/telescope/mounts/uRelayBoxTE.h"

bool TRelayBoxTE::Connect(int portNumber, bool showErrors, bool) {
    return OpenPortAt(portNumber, baudIndex_, showErrors);
}

void TRelayBoxTE::Move(TMoveDirection direction, int ms) {
    WriteByte(codes_[static_cast<int>(direction)]);
    if (ms < 0) return;
    Sleep(ms);
    StopAll();
}
