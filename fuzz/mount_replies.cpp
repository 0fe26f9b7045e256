// The serial replies of the mounts on any bytes: the LX200 position replies and the NexStar
// positions in each form. A reply that does not read gives zeros; one that reads gives RA in
// 0..24 h and a Dec within half a turn.
#include "plugin/devices/uLx200Text.h"
#include "plugin/devices/uNexStarPosition.h"

#include <cmath>
#include <string>

namespace {

void CheckFailure(bool ok, double a, double b) {
    if (!ok && (a != 0 || b != 0)) __builtin_trap();
    if (!std::isfinite(a) || !std::isfinite(b)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    double ra = -1, dec = -1;
    bool ok = ParseLX200RaDec(reply, ra, dec);
    CheckFailure(ok, ra, dec);
    double azimuth = -1, altitude = -1;
    ok = ParseLX200AltAz(reply, azimuth, altitude);
    CheckFailure(ok, azimuth, altitude);
    for (const TNexStarMode mode : {TNexStarMode::Bits32, TNexStarMode::Bits16, TNexStarMode::Raw}) {
        ra = dec = -1;
        ok = DecodeNexStarPosition(reply, mode, ra, dec);
        CheckFailure(ok, ra, dec);
        if (ok && (ra < 0 || ra > 24 || std::fabs(dec) > 180.001)) __builtin_trap();
    }
    return 0;
}
