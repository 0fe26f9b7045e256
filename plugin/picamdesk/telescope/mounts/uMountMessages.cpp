#include "plugin/picamdesk/telescope/mounts/uMountMessages.h"

#include <cmath>

uint32_t PackPosition(double raHours, double dec) {
    const auto field = [](double x) {
        return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(x)) & 0xFFFF);
    };
    return field(raHours * 2700) | field((dec + 90) * 360) << 16;
}

void UnpackPosition(uint32_t packed, double& raHours, double& dec) {
    raHours = static_cast<double>(packed & 0xFFFF) / 2700;
    dec = static_cast<double>(packed >> 16) / 360 - 90;
}
