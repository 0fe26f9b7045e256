// The script's filter-wheel functions: the filter-wheel window's connection, filters and moves,
// as its buttons give them.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/wheel/uFormWheel.h"
#include "plugin/script/uScriptFunctions.h"

namespace {

constexpr int kScriptWheelPositions = 12;

// The panel's filter-wheel window, or null.
TFormWheel* ScriptWheelWindow() {
    TFormQCCD* panel = ScriptPanel();
    if (panel == nullptr || !panel->Windows().wheel) return nullptr;
    return dynamic_cast<TFormWheel*>(panel->Windows().wheel->Window());
}

TFormWheel* RequireWheel(TFParam& p) {
    TFormWheel* window = ScriptWheelWindow();
    if (window != nullptr && window->IsConnected()) return window;
    ResultFail(p, "Filter wheel not connected");
    return nullptr;
}

void WheelConnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormWheel* window = ScriptWheelWindow()) window->ConnectIfNeeded();
    RequireWheel(p);
}

void WheelConnected(TFParam& p) {
    if (p.signature != sfNone) return;
    const TFormWheel* window = ScriptWheelWindow();
    ResultNumber(p, window != nullptr && window->IsConnected() ? 1 : 0);
}

void WheelDisconnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormWheel* window = ScriptWheelWindow()) window->DisconnectIfConnected();
}

void WheelFilters(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (const TFormWheel* window = RequireWheel(p)) ResultNumber(p, window->FilterCount());
}

void WheelPosition(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (const TFormWheel* window = RequireWheel(p)) ResultNumber(p, window->Position());
}

void WheelGoto(TFParam& p) {
    if (p.signature != sfN && p.signature != sfS) return;
    ResultNone(p);
    TFormWheel* window = RequireWheel(p);
    if (window == nullptr) return;
    int position = -1;
    if (p.signature == sfN) position = ArgInteger(p, 0);
    else if (!ArgText(p, 0).empty()) position = window->FilterByLetter(ArgText(p, 0)[0]);
    if (position < 1 || position > kScriptWheelPositions) {
        ResultFail(p, "Filter not found");
        return;
    }
    // The script waits for the turn without holding the window; the panel's page ends the wait.
    const TDeviceOutcome moved = window->StartFilter(position);
    if (!moved) ResultFail(p, FailureText("Filter wheel", "filter " + std::to_string(position), moved));
    else if (window->IsTurning()) p.runState = rsWaitWheel;
}

} // namespace

void RegisterWheelScriptFunctions() {
    RegisterScriptFunctions({
        {"wheel.connect", WheelConnect},
        {"wheel.connected", WheelConnected},
        {"wheel.disconnect", WheelDisconnect},
        {"wheel.filters", WheelFilters},
        {"wheel.position", WheelPosition},
        {"wheel.goto", WheelGoto},
    });
}
