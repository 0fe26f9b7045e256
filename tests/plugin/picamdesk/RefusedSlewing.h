#pragma once
// A mount on the loopback peer that refuses every read of Slewing, as a parked or faulted mount
// answers while a goto is thought to run.
#include "tests/views/platform/AlpacaPeer.h"

inline constexpr const char* kRefusedSlewingReason = "Mount is parked";

inline void RefuseSlewingReads(TAlpacaPeer& peer) {
    peer.SetHandler([](const TAlpacaPeer::TRequest& request, TAlpacaPeer::TReply& reply) {
        if (request.Member() != "slewing") return false;
        reply.ErrorNumber = 0x40B;
        reply.ErrorMessage = kRefusedSlewingReason;
        return true;
    });
}
