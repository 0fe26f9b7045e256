#pragma once
// "Homeyer pin7" and "Homeyer pin3": six filters chosen by a pulse train, on RTS (pin 7) at the
// wheel's timing or as a byte repeated on the data line (pin 3). Each opens its port for a change.
// The wheel confirms nothing: once the train is out it is given a fixed time to turn.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

#include <atomic>
#include <functional>
#include <thread>

// The pulse widths of the RTS-driven wheel (filters 1..6) in microseconds, 0 for others.
int HomeyerPulseWidth(int filter);
// The byte the data-line wheel repeats for filter n.
uint8_t Homeyer2Byte(int filter);

// A wheel steered by a pulse train that must go out unbroken at its own pace: the train runs on a
// thread of its own, so the window's thread never waits for it.
class TPulseTrainFW : public TFilterWheel {
public:
    ~TPulseTrainFW() override;
    // Waits for the train, then for the wheel's time.
    TDeviceOutcome GotoFilter(int n) override;
    TDeviceOutcome StartFilter(int n) override;
    // Over, as sent, once the train is out and the wheel's time has passed; a train that could
    // not be sent ends the change with its failure.
    bool TurnEnded(TDeviceOutcome& outcome) override;
    void Disconnect() override;

protected:
    using TTrain = std::function<TDeviceOutcome()>;
    explicit TPulseTrainFW(int turnMs) : turnMs_(turnMs) {}
    // Before the port opens for filter n.
    virtual void PrepareChange(int n) { (void)n; }
    // The train of filter n, run on the train's thread with the port open; it touches nothing but
    // the port and what it holds itself.
    virtual TTrain Train(int n) = 0;

private:
    void JoinTrain();

    const int turnMs_;
    std::thread train_;
    std::atomic<bool> trainDone_{false};
    TDeviceOutcome trainOutcome_;
    bool settling_ = false;
};

class THomeyerFW : public TPulseTrainFW {
public:
    static constexpr int kTurnMs = 3500;
    THomeyerFW() : TPulseTrainFW(kTurnMs) {}
    // Only on ports 1 and 2.
    bool Connect(int portNumber, int timing, bool showErrors) override;

protected:
    // Without access to the UART's registers the pulses go out on RTS.
    TTrain Train(int n) override;
};

class THomeyer2FW : public TPulseTrainFW {
public:
    static constexpr int kTurnMs = 3000;
    THomeyer2FW() : TPulseTrainFW(kTurnMs) {}
    bool Connect(int portNumber, int timing, bool showErrors) override;

protected:
    // Filter 6 at 2400 baud, the others at 4800.
    void PrepareChange(int n) override;
    TTrain Train(int n) override;
};
