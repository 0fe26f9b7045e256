#include "plugin/picamdesk/telescope/mounts/uMtsTE.h"

#include <vector>

namespace {

struct TMtsCodes {
    uint8_t start, stop;
};
constexpr TMtsCodes kWest{0xAA, 0xAB}, kEast{0xA8, 0xA9}, kNorth{0xA4, 0xA5}, kSouth{0xA6, 0xA7};

} // namespace

void TMtsTE::Move(TMoveDirection direction, int ms) {
    std::vector<TMtsCodes> axes; // declination first
    if (MovesNorth(direction)) axes.push_back(kNorth);
    if (MovesSouth(direction)) axes.push_back(kSouth);
    if (MovesEast(direction)) axes.push_back(kEast);
    if (MovesWest(direction)) axes.push_back(kWest);
    for (const TMtsCodes& axis : axes) WriteByte(axis.start);
    if (ms < 0) return;
    Sleep(ms);
    for (auto axis = axes.rbegin(); axis != axes.rend(); ++axis) WriteByte(axis->stop);
}

void TMtsTE::StopAll() {
    for (const TMtsCodes& axis : {kWest, kEast, kNorth, kSouth}) WriteByte(axis.stop);
}
