#pragma once
// "Simulator": one step per millisecond of the desk clock; sharp at 10000, of no use at 0 and
// 20000. Its position blurs the simulated stars.
#include "plugin/picamdesk/focus/uFocuser.h"

class TSimulatorFocuser : public TFocuser {
public:
    static constexpr int32_t kSharpPosition = 10000, kRange = 20000;
    bool Connect(const std::string& driverId, bool noChooser) override;
    void Disconnect() override;
    TDeviceOutcome GotoAbsolute(int32_t position) override;
    TDeviceOutcome GotoRelative(int32_t steps) override;
    // Also hands the quality at that position to the simulated sky.
    int32_t ReadPosition() override;
    bool IsMoving() override;
    bool HasPosition() const override { return true; }
    double FocusQuality() const { return quality_; }

private:
    int32_t target_ = kSharpPosition;
    uint32_t endTick_ = 0;
    bool endSet_ = false, up_ = true;
    double quality_ = 1;
};
