#pragma once
// The interprocess mount protocol, which the simulator window takes too: command codes (the
// message parameter), the direction bits of a move and the packed 32-bit position.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

#include <cstdint>

enum : int {
    tcConnect = 256,
    tcDisconnect = 257,
    tcMove = 272,
    tcRate = 273,
    tcGoto = 274,
    tcSync = 275,
    tcFocus = 276,
    tcAbortSlew = 277,
    tcPark = 278,
    tcUnpark = 279,
    tcStartTracking = 280,
    tcStopTracking = 281,
    tcIsSlewing = 288,
    tcReadRaDec = 289,
    tcReadAltAz = 290
};
// The direction bits of a move: west, east, north, south.
enum : int { kMaskWest = 1, kMaskEast = 2, kMaskNorth = 4, kMaskSouth = 8 };
// The answers of tcGoto when taken and of tcIsSlewing while slewing.
inline constexpr intptr_t kMountYes = 2;

constexpr int MoveMask(TMoveDirection d) {
    return (MovesWest(d) ? kMaskWest : 0) | (MovesEast(d) ? kMaskEast : 0) |
           (MovesNorth(d) ? kMaskNorth : 0) | (MovesSouth(d) ? kMaskSouth : 0);
}

// Low 16 bits RA x 2700, high 16 bits (Dec + 90) x 360, each rounded.
uint32_t PackPosition(double raHours, double dec);
void UnpackPosition(uint32_t packed, double& raHours, double& dec);
