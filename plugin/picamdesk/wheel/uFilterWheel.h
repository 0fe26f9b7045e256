#pragma once
// The base of the filter wheels of the wheel window (one file per model), the model list, and the
// rules of filter names, letters, sequences and exposure coefficients. Filters count from 1.
#include "plugin/picamdesk/ports/uSerialPort.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFilterWheel {
public:
    // What the device reported: 0 means none; only used to judge the connection.
    int FilterCount = 0;
    // Microseconds per 10000 busy-loop steps (the pulse models).
    int Timing = 500;
    int PortNumber = 1;
    int CurrentFilter = 0;
    TSerialPort Port;
    // The filter names the device itself holds, in its order; empty when it has none.
    std::vector<std::string> DeviceNames;

    virtual ~TFilterWheel() = default;
    virtual int InitialFilter() { return 0; }
    // Sent (the wheel confirms nothing), answered (it said it arrived), refused, left without
    // the answer it should give, or not sent.
    virtual TDeviceOutcome GotoFilter(int n) = 0;
    // Starts a change without waiting for the wheel to arrive; TurnEnded is then asked until the
    // change is over. A wheel that waits inside its command is over at once.
    virtual TDeviceOutcome StartFilter(int n) { return GotoFilter(n); }
    // False while the change started goes on; true, with its outcome, once it is over.
    virtual bool TurnEnded(TDeviceOutcome& outcome) {
        (void)outcome;
        return true;
    }
    virtual bool Connect(int portNumber, int timing, bool showErrors) = 0;
    // The filter the wheel reports it is at (wheels that cannot tell: the last one sent), 0 while
    // it moves or does not answer.
    virtual int Position() { return CurrentFilter; }
    virtual void Disconnect() { Port.Close(); }
    virtual void SetupDialog() {}
    // The device behind the connection is reachable now.
    virtual bool DeviceUp() { return true; }
    // Opens the port of the stored number; "Serial port not found or busy" when asked.
    bool OpenPort(bool showErrors);

protected:
    // Indices of the port's baud table.
    static constexpr uint8_t kBaud2400 = 4, kBaud4800 = 5, kBaud9600 = 6, kBaud19200 = 8;
    // Keeps the connection arguments and opens the port at the baud index.
    bool OpenAt(int portNumber, int timing, uint8_t baudIndex, bool showErrors);
    // The port of a wheel that opens it for each change; not sent when it cannot be opened.
    TDeviceOutcome OpenForChange();
    static void WheelNotFound();

    // The filter of the change under way (0 when none) and when it started, on the plug-in's clock.
    int turning_ = 0;
    uint32_t turnStart_ = 0;
    void BeginTurn(int n);
    uint32_t TurnElapsedMs() const;
    // The end of a change, with its outcome.
    bool EndTurn(TDeviceOutcome& outcome, TDeviceOutcome result);
    // GotoFilter of a wheel that starts its changes: TurnEnded asked every stepMs until it is over.
    TDeviceOutcome FinishTurn(TDeviceOutcome started, int stepMs);
};

// The model list of the window, in its order.
inline constexpr int kWheelModelCount = 11;
enum : int {
    wmCamera, wmSimulator, wmTrueTechCom, wmTrueTechUsb, wmHomeyer, wmHomeyer2, wmOptec, wmAscom, wmStarlight,
    wmFli, wmSbig
};
extern const std::array<const char*, kWheelModelCount> kWheelModelNames;
// The port list has no meaning for these models.
bool WheelModelUsesPort(int model);
// Null for an index outside the list.
std::unique_ptr<TFilterWheel> MakeFilterWheel(int model);
// The remembered program id of the automation wheel, read before and kept after its connect.
std::string& AscomWheelProgramId();

// The default names of the twelve filters.
extern const std::array<const char*, 12> kDefaultFilterNames;
// The upper-cased first character, "X" for an empty name.
char FilterLetter(const std::string& name);
// The lowest filter (from 1) whose letter is the given one, -1 when none.
int FilterByLetter(const std::vector<std::string>& names, char letter);
// Step k (from 1) of a sequence text of letters between single separators ("R,G,B"): its
// filter, 1 for an empty text or a letter that starts no name.
int SequenceFilter(const std::string& sequence, int step, const std::vector<std::string>& names);
// The trailing number of the name ("R-red 1.00" gives 1), 1 when the name is shorter than 4
// characters, has no trailing number or it does not convert; 1 unless coefficients are used.
double FilterCoefficient(const std::string& name, bool useCoefficients);
