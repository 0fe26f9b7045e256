#pragma once
// The focusers the focus window and the scripts move: the simulated one, whose position blurs the
// simulated stars; the focuser port of a connected LX200 mount, which only runs its motor; and
// Alpaca focusers reached by member name, absolute ones or relative ones behind a virtual position.
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class TAutomationObject;
class TFormTele;

class TFocuser {
public:
    virtual ~TFocuser() = default;
    std::string ErrorText;
    // The id that connected, remembered for the next connect.
    std::string DriverId;
    int32_t MaxStep = 0;

    // noChooser: take the id as it is instead of letting the person choose.
    virtual bool Connect(const std::string& driverId, bool noChooser) = 0;
    // A move the device refused leaves its reason in ErrorText; a move that went clears it.
    virtual void Disconnect() {}
    virtual void SetupDialog() {}
    virtual void GotoAbsolute(int32_t position) = 0;
    virtual void GotoRelative(int32_t steps) = 0;
    virtual int32_t ReadPosition() = 0;
    virtual int32_t LastPosition() const { return lastPosition_; }
    virtual bool IsMoving() = 0;
    virtual bool HasPosition() const = 0;
    // The device behind the connection is reachable now.
    virtual bool DeviceUp() { return true; }
    // The motor codes kFocusIn .. kFocusSlow of the mounts.
    virtual void Move(int) {}

protected:
    int32_t lastPosition_ = 0;
};

// One step per millisecond of the desk clock; sharp at 10000, of no use at 0 and 20000.
class TSimulatorFocuser : public TFocuser {
public:
    static constexpr int32_t kSharpPosition = 10000, kRange = 20000;
    bool Connect(const std::string& driverId, bool noChooser) override;
    void Disconnect() override;
    void GotoAbsolute(int32_t position) override;
    void GotoRelative(int32_t steps) override;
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

// Runs the focuser motor of the telescope window's LX200 mount; it knows no position.
class TLX200Focuser : public TFocuser {
public:
    explicit TLX200Focuser(TFormTele* telescope);
    bool Connect(const std::string& driverId, bool noChooser) override;
    void GotoAbsolute(int32_t) override {}
    void GotoRelative(int32_t) override {}
    int32_t ReadPosition() override { return 0; }
    bool IsMoving() override { return false; }
    bool HasPosition() const override { return false; }
    void Move(int command) override;

private:
    QPointer<TFormTele> telescope_;
};

// A failed call counts as that call failing and goes no further.
class TAscomFocuser : public TFocuser {
public:
    static constexpr int32_t kVirtualStart = 10000;
    TAscomFocuser();
    ~TAscomFocuser() override;
    bool Connect(const std::string& driverId, bool noChooser) override;
    void Disconnect() override;
    void SetupDialog() override;
    void GotoAbsolute(int32_t position) override;
    void GotoRelative(int32_t steps) override;
    int32_t ReadPosition() override;
    bool IsMoving() override;
    bool HasPosition() const override { return true; }
    bool DeviceUp() override;
    bool IsAbsolute() const { return absolute_; }

private:
    std::unique_ptr<TAutomationObject> device_;
    bool absolute_ = false;
    int32_t virtualPosition_ = kVirtualStart;
};

// The "Model" group: 0 "Simulator", 1 "LX200", 2 "ASCOM compatible"; null for any other.
std::unique_ptr<TFocuser> CreateFocuser(int model, TFormTele* telescope);
