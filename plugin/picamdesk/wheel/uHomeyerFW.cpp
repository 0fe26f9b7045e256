#include "plugin/picamdesk/wheel/uHomeyerFW.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"

#include <cmath>

namespace {

// A busy loop of the wheel's timing, the only clock fine enough for its pulse trains.
void WheelBusyWait(int microseconds, int timing) {
    const long steps = std::lround(microseconds * 10000.0 / timing);
    volatile long counter = 0;
    for (long i = 0; i < steps; ++i)
        counter = counter + 1;
}

} // namespace

int HomeyerPulseWidth(int filter) {
    static constexpr int widths[] = {550, 810, 1120, 1400, 1710, 2000};
    return filter >= 1 && filter <= 6 ? widths[filter - 1] : 0;
}

uint8_t Homeyer2Byte(int filter) {
    static constexpr uint8_t bytes[] = {0xFC, 0xF8, 0xF0, 0xC0, 0x80, 0xF0};
    return filter >= 1 && filter <= 6 ? bytes[filter - 1] : 0x00;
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

TDeviceOutcome THomeyerFW::GotoFilter(int n) {
    TDeviceOutcome sent = OpenForChange();
    if (!sent) return sent;
    const int width = HomeyerPulseWidth(n);
    if (width > 0) {
        for (int i = 0; i < 100 && sent; ++i) {
            sent = Port.SetRTS(true);
            WheelBusyWait(width, Timing);
            sent = FirstFailure(sent, Port.SetRTS(false));
            WheelBusyWait(150, Timing);
        }
    }
    Port.Close();
    if (!sent) return sent;
    CurrentFilter = n;
    DeskServices().Sleep(3500);
    return sent;
}

bool THomeyer2FW::Connect(int portNumber, int timing, bool) {
    if (!OpenAt(portNumber, timing, kBaud4800, true)) return false;
    FilterCount = 6;
    Port.Close();
    return true;
}

TDeviceOutcome THomeyer2FW::GotoFilter(int n) {
    Port.SetBaudIndex(n == 6 ? kBaud2400 : kBaud4800);
    TDeviceOutcome sent = OpenForChange();
    if (!sent) return sent;
    TDeskServices& desk = DeskServices();
    const uint8_t byte = Homeyer2Byte(n);
    desk.Sleep(50);
    for (int i = 0; i < 51 && sent; ++i) {
        sent = Port.Write(&byte, 1);
        desk.Sleep(25);
    }
    Port.Close();
    if (!sent) return sent;
    CurrentFilter = n;
    desk.Sleep(3000);
    return sent;
}
