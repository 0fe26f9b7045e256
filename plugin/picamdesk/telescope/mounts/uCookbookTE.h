#pragma once
// The cookbook relay boxes, at 300 baud ("Cookbook Relay box 300 baud") or 9600 baud
// ("Cookbook Relay box 9600 baud"); bit 0 west, 1 east, 2 north, 3 south.
#include "plugin/picamdesk/telescope/mounts/uRelayBoxTE.h"

inline constexpr TRelayCodes kCookbookCodes = {0x01, 0x02, 0x04, 0x08, 0x06, 0x0A, 0x05, 0x09};

class TCb300TE : public TRelayBoxTE {
public:
    TCb300TE() : TRelayBoxTE(kCookbookCodes, 1) {}
};

class TCb9600TE : public TRelayBoxTE {
public:
    TCb9600TE() : TRelayBoxTE(kCookbookCodes, 6) {}
};
