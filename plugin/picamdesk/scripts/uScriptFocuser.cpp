// The script's focuser functions: the focus window's focuser connected, moved and read, and the
// automatic focus run on a star of the active image.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/focus/uFocuser.h"
#include "plugin/picamdesk/focus/uFormFocus.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/script/uScriptFunctions.h"

namespace {

constexpr int kFocuserConnectSleepMs = 50;

TFormFocus* ScriptFocusWindow() {
    TFormQCCD* panel = ScriptPanel();
    if (panel == nullptr || !panel->Windows().focus) return nullptr;
    return dynamic_cast<TFormFocus*>(panel->Windows().focus->Window());
}

// The focus window's connected focuser, else null with the call failed.
TFocuser* RequireFocuser(TFParam& p) {
    const TFormFocus* window = ScriptFocusWindow();
    TFocuser* focuser = window != nullptr ? window->Focuser() : nullptr;
    if (focuser == nullptr) ResultFail(p, "Focuser is not connected");
    return focuser;
}

void ScriptAutofocus(TFParam& p) {
    if (!IsStarBoxCall(p)) return;
    ResultNumber(p, 0);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel == nullptr || RequireImage(p) == 0 || RequireFocuser(p) == nullptr) return;
    SetScriptStarBox(p, *panel);
    // The panel starts no focus window over an open one.
    if (panel->Windows().FocusOpen()) panel->Windows().focus->Window()->close();
    panel->OpenFocusOrGuide(false, false, true);
    // Open again only on a star found; the window starts the run on its first frame.
    if (!panel->Windows().FocusOpen()) return;
    p.runState = rsWaitAutofocus;
    ResultNumber(p, 1);
}

void FocuserConnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    TFormFocus* window = ScriptFocusWindow();
    if (window == nullptr || !window->ConnectFocuser(true)) {
        ResultFail(p, "Cannot connect focuser");
        return;
    }
    ResultNumber(p, 1);
    DeskServices().Sleep(kFocuserConnectSleepMs);
}

void FocuserConnected(TFParam& p) {
    if (p.signature != sfNone) return;
    const TFormFocus* window = ScriptFocusWindow();
    ResultNumber(p, window != nullptr && window->IsFocuserConnected() ? 1 : 0);
}

void FocuserDisconnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormFocus* window = ScriptFocusWindow()) window->DisconnectFocuser();
}

// A move the focuser did not make fails the call with what became of it, and is logged.
void FailUnlessMoved(TFParam& p, const std::string& what, TDeviceOutcome moved) {
    moved = LogOutcome(TLogCategory::Focuser, what, std::move(moved));
    if (!moved) ResultFail(p, FailureText("Focuser", what, moved));
}

void FocuserGotoAbsolute(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    if (TFocuser* focuser = RequireFocuser(p))
        FailUnlessMoved(p, "move to " + std::to_string(ArgInteger(p, 0)), focuser->GotoAbsolute(ArgInteger(p, 0)));
}

void FocuserGotoRelative(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    if (TFocuser* focuser = RequireFocuser(p))
        FailUnlessMoved(p, "move of " + std::to_string(ArgInteger(p, 0)) + " steps", focuser->GotoRelative(ArgInteger(p, 0)));
}

void FocuserPosition(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (TFocuser* focuser = RequireFocuser(p)) ResultNumber(p, focuser->ReadPosition());
}

} // namespace

void RegisterFocuserScriptFunctions() {
    RegisterScriptFunctions({
        {"camera.autofocus", ScriptAutofocus}, {"focuser.autofocus", ScriptAutofocus},
        {"focuser.connect", FocuserConnect},
        {"focuser.connected", FocuserConnected},
        {"focuser.disconnect", FocuserDisconnect},
        {"focuser.gotoabsolute", FocuserGotoAbsolute},
        {"focuser.gotorelative", FocuserGotoRelative},
        {"focuser.position", FocuserPosition},
    });
}
