#include "plugin/picamdesk/telescope/mounts/uDriverCameraTE.h"

#include "plugin/camera/uCamera.h"

namespace {

// The driver's move commands, from north on.
int RelayMoveCommand(TMoveDirection direction) {
    switch (direction) {
    case TMoveDirection::North:
        return 4;
    case TMoveDirection::South:
        return 5;
    case TMoveDirection::East:
        return 6;
    case TMoveDirection::West:
        return 7;
    case TMoveDirection::NorthEast:
        return 8;
    case TMoveDirection::NorthWest:
        return 9;
    case TMoveDirection::SouthEast:
        return 10;
    case TMoveDirection::SouthWest:
        return 11;
    }
    return 4;
}

// The arguments of the adaptive-optics command.
enum : intptr_t { kAoPresent = 1, kAoCentre = 2, kAoFullRecentre = 3, kAoPosition = 4 };

} // namespace

TCamera* TDriverCCDTE::Camera() const {
    return ImagingCamera;
}

TCamera* TDriverGUDTE::Camera() const {
    return GuideCamera;
}

int TDriverCameraTE::Command(int command, intptr_t argument) {
    TCamera* camera = Camera();
    return camera == nullptr ? 0 : camera->TelescopeCommand(command, argument);
}

bool TDriverCameraTE::Connect(int portNumber, bool, bool) {
    PortNumber = portNumber;
    const TCamera* camera = Camera();
    if (camera == nullptr || !camera->IsConnected() || Command(kRelaysPresent, 0) == 0) return false;
    Command(kRelaysConnect, 0);
    return true;
}

TDeviceOutcome TDriverCameraTE::Relays(int command, intptr_t argument) {
    TCamera* camera = Camera();
    if (camera == nullptr || !camera->IsConnected()) return TDeviceOutcome::NotSent("the camera is not connected");
    camera->TelescopeCommand(command, argument);
    return TDeviceOutcome::Sent();
}

TDeviceOutcome TDriverCameraTE::Move(TMoveDirection direction, int ms) {
    return Relays(RelayMoveCommand(direction), ms);
}

bool TDriverCameraTE::Supports(int kind) {
    return kind == kAdaptiveOptics && Command(kRelaysAo, kAoPresent) == 1;
}

bool TDriverCameraTE::AoCenter(bool full) {
    return Command(kRelaysAo, full ? kAoFullRecentre : kAoCentre) == 1;
}

void TDriverCameraTE::GetAoPosition(int& x, int& y) {
    x = y = -1;
    const int answer = Command(kRelaysAo, kAoPosition);
    if (answer >= 0) return;
    // Two 12-bit fields of a negative answer, in 4096ths of the range.
    const auto bits = static_cast<uint32_t>(answer);
    x = static_cast<int>((bits & 0xFFF) * 100 / 4096);
    y = static_cast<int>((bits >> 14 & 0xFFF) * 100 / 4096);
}
