#include "plugin/picamdesk/wheel/uHomeyerFW.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"

#include <chrono>
#include <cmath>

namespace {

// A busy loop of the wheel's timing, the only clock fine enough for its pulse trains.
void WheelBusyWait(int microseconds, int timing) {
    const long steps = std::lround(microseconds * 10000.0 / timing);
    volatile long counter = 0;
    for (long i = 0; i < steps; ++i)
        counter = counter + 1;
}

// The train's own pace, in real time whatever clock the plug-in keeps.
void TrainPause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

int HomeyerPulseWidth(int filter) {
    static constexpr int widths[] = {550, 810, 1120, 1400, 1710, 2000};
    return filter >= 1 && filter <= 6 ? widths[filter - 1] : 0;
}

uint8_t Homeyer2Byte(int filter) {
    static constexpr uint8_t bytes[] = {0xFC, 0xF8, 0xF0, 0xC0, 0x80, 0xF0};
    return filter >= 1 && filter <= 6 ? bytes[filter - 1] : 0x00;
}

TPulseTrainFW::~TPulseTrainFW() { JoinTrain(); }

void TPulseTrainFW::JoinTrain() {
    if (train_.joinable()) train_.join();
}

TDeviceOutcome TPulseTrainFW::GotoFilter(int n) {
    TDeviceOutcome started = StartFilter(n);
    JoinTrain();
    return FinishTurn(std::move(started), turnMs_);
}

TDeviceOutcome TPulseTrainFW::StartFilter(int n) {
    // A change nobody saw to its end still holds the port.
    JoinTrain();
    Port.Close();
    turning_ = 0;
    settling_ = false;
    PrepareChange(n);
    TDeviceOutcome opened = OpenForChange();
    if (!opened) return opened;
    BeginTurn(n);
    trainDone_ = false;
    train_ = std::thread([this, train = Train(n)] {
        trainOutcome_ = train();
        trainDone_ = true;
    });
    return opened;
}

bool TPulseTrainFW::TurnEnded(TDeviceOutcome& outcome) {
    if (turning_ == 0) return true;
    if (!settling_) {
        if (!trainDone_) return false;
        JoinTrain();
        Port.Close();
        if (!trainOutcome_) return EndTurn(outcome, trainOutcome_);
        CurrentFilter = turning_;
        settling_ = true;
        turnStart_ = DeskServices().TickCount();
    }
    if (TurnElapsedMs() < static_cast<uint32_t>(turnMs_)) return false;
    settling_ = false;
    return EndTurn(outcome, TDeviceOutcome::Sent());
}

void TPulseTrainFW::Disconnect() {
    JoinTrain();
    turning_ = 0;
    settling_ = false;
    TFilterWheel::Disconnect();
}

bool THomeyerFW::Connect(int portNumber, int timing, bool) {
    if (portNumber != 1 && portNumber != 2) {
        PluginErrorBox("Serial port not found or busy");
        return false;
    }
    if (!OpenAt(portNumber, timing, kBaud9600, true)) return false;
    FilterCount = 6;
    Port.Close();
    return true;
}

TPulseTrainFW::TTrain THomeyerFW::Train(int n) {
    return [&port = Port, width = HomeyerPulseWidth(n), timing = Timing] {
        TDeviceOutcome sent = TDeviceOutcome::Sent();
        for (int i = 0; i < 100 && width > 0 && sent; ++i) {
            sent = port.SetRTS(true);
            WheelBusyWait(width, timing);
            sent = FirstFailure(sent, port.SetRTS(false));
            WheelBusyWait(150, timing);
        }
        return sent;
    };
}

bool THomeyer2FW::Connect(int portNumber, int timing, bool) {
    if (!OpenAt(portNumber, timing, kBaud4800, true)) return false;
    FilterCount = 6;
    Port.Close();
    return true;
}

void THomeyer2FW::PrepareChange(int n) { Port.SetBaudIndex(n == 6 ? kBaud2400 : kBaud4800); }

TPulseTrainFW::TTrain THomeyer2FW::Train(int n) {
    return [&port = Port, byte = Homeyer2Byte(n)] {
        TDeviceOutcome sent = TDeviceOutcome::Sent();
        TrainPause(50);
        for (int i = 0; i < 51 && sent; ++i) {
            sent = port.Write(&byte, 1);
            TrainPause(25);
        }
        return sent;
    };
}
