// The script's autoguider functions: the guide window started on a star, the wait for it to
// settle, its enable boxes, its reference and drift log, the guide setup's inversions and the
// lost-star flag of the corrections.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"
#include "plugin/camera/uCamera.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/guide/uFormGuide.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/script/uScriptFunctions.h"

#include <QCheckBox>

#include <cmath>

namespace {

constexpr double kGuiderWaitDefaultSeconds = 300;

// The panel's guide window while it is open.
TFormGuide* OpenGuideForm(TFormQCCD& panel) {
    return panel.Windows().GuideOpen() ? dynamic_cast<TFormGuide*>(panel.Windows().guide->Window()) : nullptr;
}

// The guide window of a panel with a connected imaging camera; null without a window, and with
// the call failed without the camera.
TFormGuide* CameraGuideForm(TFParam& p) {
    TFormQCCD* panel = RequireCameraPanel(p);
    return panel != nullptr ? OpenGuideForm(*panel) : nullptr;
}

void ScriptStartAutoguide(TFParam& p) {
    if (!IsStarBoxCall(p)) return;
    ResultNumber(p, 0);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel == nullptr) return;
    // The panel's "Guide" button is active with a guide camera or the imaging camera's guide chip;
    // it guides on a fresh frame of its own, the others on the active image.
    const bool useGuider = panel->Control().GuideConnected() || ImagingCamera->HasGuideChip();
    if (!useGuider && RequireImage(p) == 0) return;
    SetScriptStarBox(p, *panel);
    panel->AutomaticGuide = false;
    panel->OpenFocusOrGuide(true, useGuider, true);
    // Guiding has started only with a mount to correct: without one the guide window only waits.
    const TFormTele* tele = ScriptTelescopeWindow();
    ResultNumber(p, panel->AutomaticGuide && tele != nullptr && tele->IsConnected() ? 1 : 0);
}

void ScriptWaitStar(TFParam& p) {
    if (p.signature != sfNone && p.signature != sfN) return;
    ResultNone(p);
    TFormQCCD* panel = RequireCameraPanel(p);
    TFormGuide* form = panel != nullptr ? OpenGuideForm(*panel) : nullptr;
    if (form == nullptr) return;
    const double seconds = p.signature == sfN ? ArgNumber(p, 0) : kGuiderWaitDefaultSeconds;
    p.runState = rsWaitAutoguide;
    panel->AutoguideWaitUntil =
        DeskServices().TickCount() + static_cast<uint32_t>(ToInteger(std::round(seconds * 1000)));
    form->SettleState = 0;
}

// Unchecks RA, D+ and D-: the window stays, the corrections stop.
TFormGuide* StopGuideCorrections(TFParam& p) {
    TFormGuide* form = CameraGuideForm(p);
    if (form != nullptr)
        for (QCheckBox* box : {form->CbEnableX, form->CbEnableYP, form->CbEnableYM}) box->setChecked(false);
    return form;
}

void GuiderStop(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    StopGuideCorrections(p);
}

void GuiderClose(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormGuide* form = StopGuideCorrections(p)) form->close();
}

void GuiderMoveReference(TFParam& p) {
    if (p.signature != sfNN && p.signature != sfNone) return;
    ResultNone(p);
    TFormGuide* form = CameraGuideForm(p);
    if (form == nullptr) return;
    if (p.signature == sfNN) {
        form->MoveReference(ArgNumber(p, 0), ArgNumber(p, 1));
    } else if (const TPanelSequence* sequence = ScriptPanel()->Windows().sequence.get()) {
        // Without arguments: a dither by the series' amounts.
        form->Dither(sequence->DitherValue());
    }
}

void GuideLogText(TFParam& p) {
    if (p.signature != sfNone) return;
    TFormQCCD* panel = ScriptPanel();
    const TFormGuide* form = panel != nullptr ? OpenGuideForm(*panel) : nullptr;
    ResultText(p, form != nullptr ? form->LogLines() : std::string());
}

void GuideSetOption(TFParam& p) {
    if (p.signature != sfSS) return;
    ResultNone(p);
    const std::string name = UpperCaseAscii(ArgText(p, 0));
    if (name != "GUIDEINVRA" && name != "GUIDEINVDEC") {
        ResultFail(p, "Unknown option");
        return;
    }
    double value = 0;
    SetPendingGuideInversion(name == "GUIDEINVRA", TryParseDoublePrefix(ArgText(p, 1), value) && value > 0);
}

void AutoguideLostStar(TFParam& p) {
    if (p.signature != sfNone) return;
    const TFormTele* tele = ScriptTelescopeWindow();
    ResultNumber(p, tele != nullptr && tele->StarLost ? 1 : 0);
}

} // namespace

void RegisterGuiderScriptFunctions() {
    RegisterScriptFunctions({
        {"camera.startautoguide", ScriptStartAutoguide}, {"guider.startautoguide", ScriptStartAutoguide},
        {"camera.waitstar", ScriptWaitStar}, {"guider.waitstar", ScriptWaitStar},
        {"guider.stop", GuiderStop},
        {"guider.close", GuiderClose},
        {"guider.movereference", GuiderMoveReference},
        {"guidelog.text", GuideLogText},
        {"setoption", GuideSetOption},
        {"autoguideloststar", AutoguideLostStar},
    });
}
