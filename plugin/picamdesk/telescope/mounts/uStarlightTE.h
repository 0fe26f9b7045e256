#pragma once
// "Starlight-Xpress Relay box, ST4 mode": a relay box behind the Star2000 interface.
#include "plugin/picamdesk/telescope/mounts/uRelayBoxTE.h"

class TStarlightTE : public TRelayBoxTE {
public:
    TStarlightTE() : TRelayBoxTE({0x01, 0x08, 0x04, 0x02, 0x0C, 0x0A, 0x05, 0x03}, 6) {}
    // Always starts the interface, whatever the caller's Star2000 flag.
    bool Connect(int portNumber, bool showErrors, bool star2000) override {
        return TRelayBoxTE::Connect(portNumber, showErrors, star2000) && Star2000Init();
    }
};
