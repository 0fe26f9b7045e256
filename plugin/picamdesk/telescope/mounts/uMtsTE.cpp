#include "plugin/picamdesk/telescope/mounts/uMtsTE.h"

#include <vector>

namespace {

struct TMtsCodes {
    uint8_t start, stop;
};
constexpr TMtsCodes kWest{0xAA, 0xAB}, kEast{0xA8, 0xA9}, kNorth{0xA4, 0xA5}, kSouth{0xA6, 0xA7};

} // namespace

TDeviceOutcome TMtsTE::Move(TMoveDirection direction, int ms) {
    std::vector<TMtsCodes> axes; // declination first
    if (MovesNorth(direction)) axes.push_back(kNorth);
    if (MovesSouth(direction)) axes.push_back(kSouth);
    if (MovesEast(direction)) axes.push_back(kEast);
    if (MovesWest(direction)) axes.push_back(kWest);
    TDeviceOutcome started = TDeviceOutcome::Sent();
    for (const TMtsCodes& axis : axes) started = FirstFailure(started, WriteByte(axis.start));
    return EndMove(std::move(started), ms, [&] {
        TDeviceOutcome stopped = TDeviceOutcome::Sent();
        for (auto axis = axes.rbegin(); axis != axes.rend(); ++axis) stopped = FirstFailure(stopped, WriteByte(axis->stop));
        return stopped;
    });
}

TDeviceOutcome TMtsTE::StopAll() {
    TDeviceOutcome stopped = TDeviceOutcome::Sent();
    for (const TMtsCodes& axis : {kWest, kEast, kNorth, kSouth}) stopped = FirstFailure(stopped, WriteByte(axis.stop));
    return stopped;
}
