/*
 * Holds what the filter wheels have in common: the model list and its factory, filter names with
 * their letters and coefficients, port opening, and the bookkeeping of a change under way. A
 * wheel's StartFilter calls BeginTurn when the change takes time, and its TurnEnded closes it with
 * EndTurn. FinishTurn turns that pair into a blocking call. The name functions work on plain lists
 * and need no wheel.
 */
#include "plugin/picamdesk/wheel/uFilterWheel.h"

#include "core/LibNumText.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"
#include "plugin/picamdesk/wheel/uAscomFW.h"
#include "plugin/picamdesk/wheel/uDriverFW.h"
#include "plugin/picamdesk/wheel/uFliFW.h"
#include "plugin/picamdesk/wheel/uHomeyerFW.h"
#include "plugin/picamdesk/wheel/uOptecFW.h"
#include "plugin/picamdesk/wheel/uSbigFW.h"
#include "plugin/picamdesk/wheel/uSimulatorFW.h"
#include "plugin/picamdesk/wheel/uStarlightFW.h"
#include "plugin/picamdesk/wheel/uTrueTechFW.h"

#include <cctype>
#include <cmath>

const std::array<const char*, kWheelModelCount> kWheelModelNames = {
    "Controlled by CCD camera", "Filter wheel Simulator", "True Technology COM", "True Technology USB",
    "Homeyer pin7",             "Homeyer pin3",           "Optec IFW",           "ASCOM filter wheel",
    "Starlight-Xpress USB",     "FLI (without FLI camera)", "SBIG CFW10 Serial port"};

// The first letter is what sequences select by, and the number at the end is what
// FilterCoefficient reads.
const std::array<const char*, 12> kDefaultFilterNames = {
    "C-clear 1.00",  "O-opaque 1.00", "R-red 1.00",    "G-green 1.00",    "N-gray 1.00",   "B-blue 1.00",
    "M-magenta 1.00", "C-cyan 1.00",  "Y-yellow 1.00", "I-infrared 1.00", "V-violet 1.00", "A-antiuv 1.00"};

bool WheelModelUsesPort(int model) { return model != wmCamera && model != wmSimulator && model != wmStarlight; }

// An empty name counts as X, so a search for X can find an unnamed slot.
char FilterLetter(const std::string& name) {
    return name.empty() ? 'X' : static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
}

// The letter must be upper case, and the first match wins: with the default names C gives 1, for
// C-clear, and not 8, for C-cyan.
int FilterByLetter(const std::vector<std::string>& names, char letter) {
    for (size_t i = 0; i < names.size(); ++i)
        if (FilterLetter(names[i]) == letter) return static_cast<int>(i) + 1;
    return -1;
}

// Letters stand at every second character and the steps wrap around: "R,G,B" has (5 + 1) / 2 = 3
// steps, so step 4 reads R again. A letter that no filter has gives filter 1.
int SequenceFilter(const std::string& sequence, int step, const std::vector<std::string>& names) {
    const int steps = (static_cast<int>(sequence.size()) + 1) / 2;
    // Also keeps an empty sequence from reaching the modulo below with zero steps.
    if (steps < 1 || step < 1) return 1;
    const size_t at = static_cast<size_t>(2 * ((step - 1) % steps));
    if (at >= sequence.size()) return 1;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(sequence[at])));
    const int filter = FilterByLetter(names, letter);
    return filter < 1 ? 1 : filter;
}

// Walks back over the digits and dots at the end of the name: "R-red 1.25" gives 1.25. Names under
// four characters, without a number at the end or with one that does not parse give 1.
double FilterCoefficient(const std::string& name, bool useCoefficients) {
    if (!useCoefficients || name.size() < 4) return 1;
    size_t start = name.size();
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(name[start - 1])) || name[start - 1] == '.')) --start;
    double value = 1;
    if (start == name.size() || !TryParseDouble(name.substr(start), value)) return 1;
    return value;
}

// Can be called again at any time: an open port keeps its number and counts as success.
bool TFilterWheel::OpenPort(bool showErrors) {
    Port.SetPortNumber(PortNumber);
    if (Port.Open()) return true;
    if (showErrors) PluginErrorBox("Serial port not found or busy");
    return false;
}

bool TFilterWheel::OpenAt(int portNumber, int timing, uint8_t baudIndex, bool showErrors) {
    PortNumber = portNumber;
    Timing = timing;
    // Set before opening, so that the port starts at this rate.
    Port.SetBaudIndex(baudIndex);
    return OpenPort(showErrors);
}

// Sent means only that the port is open and the command may follow; no message box appears, as the
// outcome carries the reason.
TDeviceOutcome TFilterWheel::OpenForChange() {
    if (OpenPort(false)) return TDeviceOutcome::Sent();
    return TDeviceOutcome::NotSent(Port.Name() + " not found or busy");
}

void TFilterWheel::WheelNotFound() { PluginErrorBox("Filter wheel not found"); }

void TFilterWheel::BeginTurn(int n) {
    turning_ = n;
    turnStart_ = DeskServices().TickCount();
}

// Unsigned subtraction stays right when the tick counter wraps: a start at 4294967000 and a
// reading of 704 give 1000 ms.
uint32_t TFilterWheel::TurnElapsedMs() const { return DeskServices().TickCount() - turnStart_; }

// The result is always true, so a TurnEnded can return this call directly.
bool TFilterWheel::EndTurn(TDeviceOutcome& outcome, TDeviceOutcome result) {
    turning_ = 0;
    outcome = std::move(result);
    return true;
}

// A failed start comes back unchanged. Otherwise the outcome stays as started until TurnEnded
// replaces it, and this returns only when TurnEnded says the change is over.
TDeviceOutcome TFilterWheel::FinishTurn(TDeviceOutcome started, int stepMs) {
    if (!started) return started;
    while (!TurnEnded(started)) DeskServices().Sleep(stepMs);
    return started;
}

// The caller owns the new wheel, which still has to be connected; an unknown model gives null.
std::unique_ptr<TFilterWheel> MakeFilterWheel(int model) {
    switch (model) {
    case wmCamera: return std::make_unique<TDriverFW>();
    case wmSimulator: return std::make_unique<TSimulatorFW>();
    case wmTrueTechCom: return std::make_unique<TTrueTechFW>(false);
    case wmTrueTechUsb: return std::make_unique<TTrueTechFW>(true);
    case wmHomeyer: return std::make_unique<THomeyerFW>();
    case wmHomeyer2: return std::make_unique<THomeyer2FW>();
    case wmOptec: return std::make_unique<TOptecFW>();
    case wmAscom: return std::make_unique<TAscomFW>();
    case wmStarlight: return std::make_unique<TStarlightFW>();
    case wmFli: return std::make_unique<TFLIFW>();
    case wmSbig: return std::make_unique<TSbigFW>();
    default: return nullptr;
    }
}
