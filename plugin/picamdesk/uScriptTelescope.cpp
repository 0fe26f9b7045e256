// The script's telescope functions: the telescope window's connection, goto, moves, speed and
// position, as its buttons give them.
#include "plugin/picamdesk/uScriptDesk.h"

#include "plugin/picamdesk/uDeskServices.h"
#include "plugin/picamdesk/uFormTele.h"
#include "plugin/script/uScriptFunctions.h"

#include <cmath>

namespace {

// The answer of ConnectIfNeeded is not used: RequireTelescope runs after the attempt and decides
// whether the call fails.
void TelescopeConnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormTele* window = ScriptTelescopeWindow()) window->ConnectIfNeeded();
    RequireTelescope(p);
}

// Does without RequireTelescope, so a script can ask while no window or mount is there and gets 0,
// not a failed call.
void TelescopeConnected(TFParam& p) {
    if (p.signature != sfNone) return;
    const TFormTele* window = ScriptTelescopeWindow();
    ResultNumber(p, window != nullptr && window->IsConnected() ? 1 : 0);
}

void TelescopeDisconnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormTele* window = ScriptTelescopeWindow()) window->DisconnectIfConnected();
}

void TelescopeGoto(TFParam& p) {
    if (p.signature != sfNN) return;
    // Set before the checks, so a missing mount or a slew state other than idle leaves 0 as the
    // answer and no goto is sent.
    ResultNumber(p, 0);
    TFormTele* window = RequireTelescope(p);
    if (window == nullptr || window->SlewState() != TFormTele::ssIdle) return;
    ResultNumber(p, window->GotoRaDec(ArgNumber(p, 0), ArgNumber(p, 1)) ? 1 : 0);
    DeskServices().Sleep(50);
}

// Takes a direction alone or with a time in seconds. The default of 100000 ms lies above the 10000
// ms from which MoveByText sets no time limit.
void TelescopePulse(TFParam& p) {
    if (p.signature != sfS && p.signature != sfSN) return;
    ResultNone(p);
    TFormTele* window = RequireTelescope(p);
    if (window == nullptr) return;
    // Without a time the move goes on until telescope.stop.
    double ms = 100000;
    if (p.signature == sfSN) {
        // Seconds become whole milliseconds: 2.5 gives 2500, and -3 gives -3000, which moves the
        // opposite way.
        ms = std::trunc(ArgNumber(p, 1) * 1000);
        // Written as a negated comparison so that NaN is refused too. It has to come before the
        // cast to int below, which is undefined for NaN or a value that does not fit.
        if (!(std::fabs(ms) <= 10000)) {
            ResultFail(p, "Pulse longer than 10 seconds");
            return;
        }
    }
    window->MoveByText(ArgText(p, 0), static_cast<int>(ms));
}

void TelescopeSpeed(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    if (TFormTele* window = RequireTelescope(p)) window->SetSpeed(ArgInteger(p, 0));
}

// The mount's position, -1 where unknown; false with the call failed.
bool TelescopePosition(TFParam& p, double& raHours, double& dec) {
    if (p.signature != sfNone) return false;
    ResultNumber(p, 0);
    TFormTele* window = RequireTelescope(p);
    if (window == nullptr) return false;
    // An unreadable position arrives as -1, -1 and still counts as a successful call; only a
    // missing mount returns false.
    window->ReadPosition(raHours, dec);
    return true;
}

} // namespace

void RegisterTelescopeScriptFunctions() {
    RegisterScriptFunctions({
        {"telescope.connect", TelescopeConnect},
        {"telescope.connected", TelescopeConnected},
        {"telescope.disconnect", TelescopeDisconnect},
        {"telescope.goto", TelescopeGoto},
        {"telescope.pulse", TelescopePulse},
        {"telescope.speed", TelescopeSpeed},
        {"telescope.ra", ResultFirstOf<TelescopePosition>}, {"telescope.dec", ResultSecondOf<TelescopePosition>},
        {"telescope.radec", ResultBothOf<TelescopePosition>},
    });
}
