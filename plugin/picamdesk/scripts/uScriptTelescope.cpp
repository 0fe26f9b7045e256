// The script's telescope functions: the telescope window's connection, goto, moves, speed,
// position and the mount operations it forwards, as its buttons give them.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/script/uScriptFunctions.h"

#include <QPushButton>

#include <cmath>

namespace {

void TelescopeConnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormTele* window = ScriptTelescopeWindow()) window->ConnectIfNeeded();
    RequireTelescope(p);
}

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

// A goto by two numbers; nothing while the window still reports a slew.
void TelescopeGotoBy(TFParam& p, bool (TFormTele::*gotoBy)(double, double)) {
    if (p.signature != sfNN) return;
    ResultNumber(p, 0);
    TFormTele* window = RequireTelescope(p);
    if (window == nullptr || window->SlewState() != TFormTele::ssIdle) return;
    ResultNumber(p, (window->*gotoBy)(ArgNumber(p, 0), ArgNumber(p, 1)) ? 1 : 0);
    DeskServices().Sleep(50);
}

void TelescopeGoto(TFParam& p) { TelescopeGotoBy(p, &TFormTele::GotoRaDec); }
void TelescopeGotoAz(TFParam& p) { TelescopeGotoBy(p, &TFormTele::GotoAltAz); }

void TelescopeSyncTo(TFParam& p) {
    if (p.signature != sfNN) return;
    ResultNumber(p, 0);
    TFormTele* window = RequireTelescope(p);
    if (window == nullptr) return;
    window->SyncTo(ArgNumber(p, 0), ArgNumber(p, 1));
    ResultNumber(p, 1);
    DeskServices().Sleep(60);
}

// A window operation without arguments or result.
template <void (TFormTele::*Operation)()> void TelescopeOperation(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormTele* window = RequireTelescope(p)) (window->*Operation)();
}

void TelescopeStop(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormTele* window = RequireTelescope(p)) window->ButStop->click();
}

void TelescopeTracking(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (TFormTele* window = RequireTelescope(p)) ResultNumber(p, window->IsTracking() ? 1 : 0);
}

void TelescopePierSide(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (TFormTele* window = RequireTelescope(p)) ResultNumber(p, window->PierSide());
}

void TelescopeSend(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNone(p);
    if (TFormTele* window = RequireTelescope(p)) window->SendText(ArgText(p, 0));
}

void TelescopeReceive(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultText(p, {});
    if (TFormTele* window = RequireTelescope(p)) ResultText(p, window->ReceiveText());
}

void TelescopePulse(TFParam& p) {
    if (p.signature != sfS && p.signature != sfSN) return;
    ResultNone(p);
    TFormTele* window = RequireTelescope(p);
    if (window == nullptr) return;
    // Without a time the move goes on until telescope.stop.
    double ms = 100000;
    if (p.signature == sfSN) {
        ms = std::trunc(ArgNumber(p, 1) * 1000);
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
        {"telescope.gotoaz", TelescopeGotoAz},
        {"telescope.syncto", TelescopeSyncTo},
        {"telescope.stop", TelescopeStop},
        {"telescope.park", TelescopeOperation<&TFormTele::Park>},
        {"telescope.unpark", TelescopeOperation<&TFormTele::Unpark>},
        {"telescope.starttracking", TelescopeOperation<&TFormTele::StartTracking>},
        {"telescope.stoptracking", TelescopeOperation<&TFormTele::StopTracking>},
        {"telescope.tracking", TelescopeTracking},
        {"telescope.pierside", TelescopePierSide},
        {"telescope.send", TelescopeSend},
        {"telescope.receive$", TelescopeReceive}, {"telescope.receive", TelescopeReceive},
        {"telescope.aocenter", TelescopeOperation<&TFormTele::AoCenterClick>},
    });
}
