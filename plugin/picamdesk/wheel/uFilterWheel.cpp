#include "plugin/picamdesk/wheel/uFilterWheel.h"

#include "core/LibNumText.h"
#include "core/LibUiHooks.h"
#include "plugin/camera/uCamera.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/wheel/uWheelPackets.h"

#include <cctype>
#include <cmath>

const std::array<const char*, kWheelModelCount> kWheelModelNames = {
    "Controlled by CCD camera", "Filter wheel Simulator", "True Technology COM", "True Technology USB",
    "Homeyer pin7",             "Homeyer pin3",           "Optec IFW",           "ASCOM filter wheel",
    "Starlight-Xpress USB",     "FLI (without FLI camera)", "SBIG CFW10 Serial port"};

const std::array<const char*, 12> kDefaultFilterNames = {
    "C-clear 1.00",  "O-opaque 1.00", "R-red 1.00",    "G-green 1.00",    "N-gray 1.00",   "B-blue 1.00",
    "M-magenta 1.00", "C-cyan 1.00",  "Y-yellow 1.00", "I-infrared 1.00", "V-violet 1.00", "A-antiuv 1.00"};

bool WheelModelUsesPort(int model) { return model != wmCamera && model != wmSimulator && model != wmStarlight; }

char FilterLetter(const std::string& name) {
    return name.empty() ? 'X' : static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
}

int FilterByLetter(const std::vector<std::string>& names, char letter) {
    for (size_t i = 0; i < names.size(); ++i)
        if (FilterLetter(names[i]) == letter) return static_cast<int>(i) + 1;
    return -1;
}

int SequenceFilter(const std::string& sequence, int step, const std::vector<std::string>& names) {
    const int steps = (static_cast<int>(sequence.size()) + 1) / 2;
    if (steps < 1 || step < 1) return 1;
    const size_t at = static_cast<size_t>(2 * ((step - 1) % steps));
    if (at >= sequence.size()) return 1;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(sequence[at])));
    const int filter = FilterByLetter(names, letter);
    return filter < 1 ? 1 : filter;
}

double FilterCoefficient(const std::string& name, bool useCoefficients) {
    if (!useCoefficients || name.size() < 4) return 1;
    size_t start = name.size();
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(name[start - 1])) || name[start - 1] == '.')) --start;
    double value = 1;
    if (start == name.size() || !TryParseDouble(name.substr(start), value)) return 1;
    return value;
}

int HomeyerPulseWidth(int filter) {
    static constexpr int widths[] = {550, 810, 1120, 1400, 1710, 2000};
    return filter >= 1 && filter <= 6 ? widths[filter - 1] : 0;
}

uint8_t Homeyer2Byte(int filter) {
    static constexpr uint8_t bytes[] = {0xFC, 0xF8, 0xF0, 0xC0, 0x80, 0xF0};
    return filter >= 1 && filter <= 6 ? bytes[filter - 1] : 0x00;
}

bool TFilterWheel::OpenPort(bool showErrors) {
    Port.SetPortNumber(PortNumber);
    if (Port.Open()) return true;
    if (showErrors) PluginErrorBox("Serial port not found or busy");
    return false;
}

bool TFilterWheel::OpenAt(int portNumber, int timing, uint8_t baudIndex, bool showErrors) {
    PortNumber = portNumber;
    Timing = timing;
    Port.SetBaudIndex(baudIndex);
    return OpenPort(showErrors);
}

namespace {

// Indices of the port's baud table.
constexpr uint8_t kWheelBaud2400 = 4, kWheelBaud4800 = 5, kWheelBaud9600 = 6, kWheelBaud19200 = 8;

void WheelNotFound() { PluginErrorBox("Filter wheel not found"); }

// The wheel entry of the imaging camera's driver.
class TDriverFW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool) override {
        PortNumber = portNumber;
        Timing = timing;
        if (!ImagingCamera->IsBound()) return false;
        FilterCount = ImagingCamera->FilterWheelCommand(0, 0);
        if (FilterCount <= 0) return false;
        ImagingCamera->FilterWheelCommand(2, 0);
        return true;
    }
    bool GotoFilter(int n) override {
        ImagingCamera->FilterWheelCommand(4, n);
        CurrentFilter = n;
        return true;
    }
};

class TSimulatorFW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool) override {
        PortNumber = portNumber;
        Timing = timing;
        DeskServices().Sleep(100);
        FilterCount = 12;
        return true;
    }
    bool GotoFilter(int n) override {
        DeskServices().Sleep(2000);
        CurrentFilter = n;
        return true;
    }
};

// The COM wheel opens its port for each change.
class TTrueTechComFW : public TFilterWheel {
public:
    explicit TTrueTechComFW(bool keepOpen = false) : keepOpen_(keepOpen) {}
    bool Connect(int portNumber, int timing, bool) override {
        if (!OpenAt(portNumber, timing, kWheelBaud9600, true)) return false;
        Port.WriteShortPacket(3, 32);
        SetHourglassCursor();
        DeskServices().Sleep(8000);
        FilterCount = Port.ReadShortPacket();
        SetDefaultCursor();
        const bool found = FilterCount >= 5 && FilterCount <= 8;
        if (!keepOpen_ || !found) Port.Close();
        if (!found) {
            FilterCount = 0;
            WheelNotFound();
        }
        return found;
    }
    // The wheel does not confirm a change.
    bool GotoFilter(int n) override {
        if (!keepOpen_ && !OpenPort(false)) return false;
        Port.WriteShortPacket(1, static_cast<uint8_t>(n));
        if (!keepOpen_) Port.Close();
        CurrentFilter = n;
        DeskServices().Sleep(3500);
        return false;
    }

private:
    bool keepOpen_;
};

// The same wheel on a port kept open.
class TTrueTechUsbFW : public TTrueTechComFW {
public:
    TTrueTechUsbFW() : TTrueTechComFW(true) {}
};

// A busy loop of the wheel's timing, the only clock fine enough for its pulse trains.
void WheelBusyWait(int microseconds, int timing) {
    const long steps = std::lround(microseconds * 10000.0 / timing);
    volatile long counter = 0;
    for (long i = 0; i < steps; ++i) counter = counter + 1;
}

class THomeyerFW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool) override {
        if (portNumber != 1 && portNumber != 2) {
            PluginErrorBox("Serial port not found or busy");
            return false;
        }
        if (!OpenAt(portNumber, timing, kWheelBaud9600, true)) return false;
        FilterCount = 6;
        Port.Close();
        return true;
    }
    // Without access to the UART's registers the pulses go out on RTS.
    bool GotoFilter(int n) override {
        if (!OpenPort(false)) return false;
        const int width = HomeyerPulseWidth(n);
        if (width > 0) {
            for (int i = 0; i < 100; ++i) {
                Port.SetRTS(true);
                WheelBusyWait(width, Timing);
                Port.SetRTS(false);
                WheelBusyWait(150, Timing);
            }
        }
        Port.Close();
        CurrentFilter = n;
        DeskServices().Sleep(3500);
        return true;
    }
};

class THomeyer2FW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool) override {
        if (!OpenAt(portNumber, timing, kWheelBaud4800, true)) return false;
        FilterCount = 6;
        Port.Close();
        return true;
    }
    bool GotoFilter(int n) override {
        Port.SetBaudIndex(n == 6 ? kWheelBaud2400 : kWheelBaud4800);
        if (!OpenPort(false)) return false;
        TDeskServices& desk = DeskServices();
        const uint8_t byte = Homeyer2Byte(n);
        desk.Sleep(50);
        for (int i = 0; i < 51; ++i) {
            Port.Write(&byte, 1);
            desk.Sleep(25);
        }
        Port.Close();
        CurrentFilter = n;
        desk.Sleep(3000);
        return true;
    }
};

class TOptecFW : public TFilterWheel {
public:
    int InitialFilter() override { return 1; }
    bool Connect(int portNumber, int timing, bool) override {
        if (!OpenAt(portNumber, timing, kWheelBaud19200, true)) return false;
        Port.WriteText("WSMODE");
        std::string reply;
        Port.ReadText(reply, 500);
        if (!OptecWheelAnswered(reply)) {
            Port.Close();
            WheelNotFound();
            return false;
        }
        FilterCount = 5;
        Port.Flush();
        Port.WriteText("WHOME");
        Port.WaitForReply(5000);
        return true;
    }
    bool GotoFilter(int n) override {
        Port.Flush();
        const bool sent = Port.WriteText("WGOTO" + std::to_string(n));
        Port.WaitForReply(5000);
        CurrentFilter = n;
        return sent;
    }
    void Disconnect() override {
        if (Port.IsOpen()) Port.WriteText("WEXITS");
        Port.Close();
    }
};

class TSBIG10cFW : public TFilterWheel {
public:
    bool Connect(int portNumber, int timing, bool) override {
        if (!OpenAt(portNumber, timing, kWheelBaud9600, true)) return false;
        TDeskServices& desk = DeskServices();
        SetHourglassCursor();
        desk.Sleep(50);
        Port.Flush();
        desk.Sleep(50);
        Port.WriteLongPacket(2, 0);
        desk.Sleep(100);
        const bool found = Port.ReadLongPacket() >= 0;
        SetDefaultCursor();
        if (!found) {
            Port.Close();
            WheelNotFound();
            return false;
        }
        FilterCount = 10;
        return true;
    }
    // Polls the status until the busy bit clears.
    bool GotoFilter(int n) override {
        TDeskServices& desk = DeskServices();
        Port.WriteLongPacket(17, static_cast<uint8_t>(n));
        desk.Sleep(100);
        Port.Flush();
        for (int i = 0; i < 40; ++i) {
            Port.WriteLongPacket(2, 0);
            desk.Sleep(100);
            const int status = Port.ReadLongPacket();
            if (status >= 0 && (status & 0x10) == 0) break;
        }
        CurrentFilter = n;
        return true;
    }
};

} // namespace

// The models with libraries or objects of their own live beside the vendor code.
std::unique_ptr<TFilterWheel> MakeStarlightWheel();
std::unique_ptr<TFilterWheel> MakeFliWheel();
std::unique_ptr<TFilterWheel> MakeAscomWheel();

std::unique_ptr<TFilterWheel> MakeFilterWheel(int model) {
    switch (model) {
    case wmCamera: return std::make_unique<TDriverFW>();
    case wmSimulator: return std::make_unique<TSimulatorFW>();
    case wmTrueTechCom: return std::make_unique<TTrueTechComFW>();
    case wmTrueTechUsb: return std::make_unique<TTrueTechUsbFW>();
    case wmHomeyer: return std::make_unique<THomeyerFW>();
    case wmHomeyer2: return std::make_unique<THomeyer2FW>();
    case wmOptec: return std::make_unique<TOptecFW>();
    case wmAscom: return MakeAscomWheel();
    case wmStarlight: return MakeStarlightWheel();
    case wmFli: return MakeFliWheel();
    case wmSbig: return std::make_unique<TSBIG10cFW>();
    default: return nullptr;
    }
}
