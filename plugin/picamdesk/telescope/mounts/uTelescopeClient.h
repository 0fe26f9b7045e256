#pragma once
// The outside program that drives a mount for the "Interprocess communication" entry, reached
// by the registered message "QZ_TELESCOPE": found by a broadcast of 256 with our window, to
// which it answers 1024 + its capability byte and its own window; then sent each command.
#include "views/platform/RegisteredMessages.h"

#include <cstdint>

inline constexpr const char* kTelescopeClientMessage = "QZ_TELESCOPE";
// How long the broadcast waits for a client.
inline constexpr int kTelescopeClientWaitMs = 1000;

struct TTelescopeClient {
    TMessageEndpoint Endpoint = 0;
    uint8_t Capabilities = 0;
};

// False when no client answered in time.
bool FindTelescopeClient(TTelescopeClient& client, int waitMs = kTelescopeClientWaitMs);
// The client's answer; 0 when it is gone or does not answer.
intptr_t SendToTelescopeClient(const TTelescopeClient& client, int code, intptr_t argument);
