#include "plugin/picamdesk/telescope/mounts/uRelayBoxTE.h"

bool TRelayBoxTE::Connect(int portNumber, bool showErrors, bool) {
    return OpenPortAt(portNumber, baudIndex_, showErrors);
}

TDeviceOutcome TRelayBoxTE::Move(TMoveDirection direction, int ms) {
    return EndMove(WriteByte(codes_[static_cast<int>(direction)]), ms, [this] { return StopAll(); });
}
