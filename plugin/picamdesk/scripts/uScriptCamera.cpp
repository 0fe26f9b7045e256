// The script's camera and guide-camera functions: they press the camera panel's buttons and set
// its fields, as the person at the panel would.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "core/LibStrings.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/script/uScriptFunctions.h"
#include "views/controls/BiSpin.h"
#include "views/controls/QtText.h"

#include <QComboBox>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>

namespace {

void SelectClamped(QComboBox& box, int n) {
    if (box.count() > 0) box.setCurrentIndex(std::clamp(n - 1, 0, box.count() - 1));
}

void CameraStart(TFParam& p) {
    if (p.signature != sfN && p.signature != sfNN) return;
    ResultNumber(p, 0);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel == nullptr) return;
    if (panel->Control().Exposing()) {
        ResultFail(p, "CCD Camera busy");
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.10g", ArgNumber(p, 0));
    panel->ExposureBox->setCurrentText(seconds);
    const bool light = p.signature == sfN || ArgNumber(p, 1) != 0;
    if (!panel->StartExposure(false, !light)) {
        // A camera that refused says why; the panel's own refusals leave no reason.
        const std::string reason = panel->Control().LostReason();
        ResultFail(p, reason.empty() ? "CCD Camera busy" : "The camera did not start: " + reason);
        return;
    }
    ResultNumber(p, 1);
    DeskServices().Sleep(60);
}

void CameraStop(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel != nullptr && panel->Control().Exposing()) panel->ButStartClick();
}

// Selects the driver of the box by name (any case) and presses SETUP unless it is connected.
// False when the name is not listed.
bool ConnectDriver(TFParam& p, QComboBox& box, bool connected, void (TFormQCCD::*setup)(bool), TFormQCCD& panel) {
    int index = box.currentIndex();
    if (p.signature == sfS) {
        index = box.findText(Q(UpperCaseAscii(ArgText(p, 0))), Qt::MatchFixedString);
        if (index < 0) return false;
    }
    if (index == box.currentIndex() && connected) return true;
    box.setCurrentIndex(index);
    (panel.*setup)(true);
    return true;
}

void CameraConnect(TFParam& p) {
    if (p.signature != sfNone && p.signature != sfS) return;
    ResultNone(p);
    TFormQCCD* panel = ScriptPanel();
    if (panel == nullptr) {
        RequireCamera(p);
        return;
    }
    if (!ConnectDriver(p, *panel->CBCCD, panel->Control().ImagingConnected(), &TFormQCCD::ButCheckCCDClick, *panel))
        ResultFail(p);
    else
        RequireCamera(p);
}

void CameraConnected(TFParam& p) {
    if (p.signature != sfNone) return;
    TFormQCCD* panel = ScriptPanel();
    ResultNumber(p, panel != nullptr && panel->Control().ImagingConnected() ? 1 : 0);
}

void CameraDisconnect(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormQCCD* panel = ScriptPanel()) panel->DisconnectCameras();
}

void CameraExposing(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (TFormQCCD* panel = RequireCameraPanel(p)) ResultNumber(p, panel->Control().Exposing() ? 1 : 0);
}

void CameraBinning(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel == nullptr) return;
    SelectClamped(*panel->BinningBox, ArgInteger(p, 0));
    SelectClamped(*panel->FocusBinning, ArgInteger(p, 0));
}

void CameraSubframe(TFParam& p) {
    if (p.signature != sfNNNN) return;
    ResultNone(p);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel == nullptr) return;
    panel->SubWidth->SetValue(ArgNumber(p, 0));
    panel->SubHeight->SetValue(ArgNumber(p, 1));
    panel->SubX->SetValue(ArgNumber(p, 2));
    panel->SubY->SetValue(ArgNumber(p, 3));
}

void CameraSelectDark(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel != nullptr && RequireImage(p) != 0) panel->ButSelDarkClick(true);
}

void CameraEnableDark(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    TFormQCCD* panel = ScriptPanel();
    if (panel == nullptr) return;
    if (ArgNumber(p, 0) > 0.5) panel->DarkEnabled->setChecked(true);
    else panel->DarkDisabled->setChecked(true);
}

void SetTemperature(TFParam& p, bool guide) {
    if (p.signature != sfN && p.signature != sfNN) return;
    ResultNone(p);
    if (TFormQCCD* panel = RequireCameraPanel(p))
        panel->Control().SetCameraTemperature(guide, ArgNumber(p, 0), p.signature == sfNN ? ArgNumber(p, 1) : 100);
}

void GetTemperature(TFParam& p, bool guide) {
    if (p.signature != sfNone) return;
    ResultNumber(p, 0);
    if (TFormQCCD* panel = RequireCameraPanel(p)) ResultNumber(p, panel->Control().CameraTemperature(guide));
}

void CameraSetTemperature(TFParam& p) { SetTemperature(p, false); }
void CameraGetTemperature(TFParam& p) { GetTemperature(p, false); }
void GuiderSetTemperature(TFParam& p) { SetTemperature(p, true); }
void GuiderGetTemperature(TFParam& p) { GetTemperature(p, true); }

void CameraSetOption(TFParam& p) {
    if (p.signature != sfSS) return;
    ResultNumber(p, 0);
    if (TFormQCCD* panel = RequireCameraPanel(p))
        ResultNumber(p, panel->Control().SetDriverOption(ArgText(p, 0), ArgText(p, 1)));
}

void CameraStopAutoguide(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel != nullptr && panel->Windows().GuideOpen()) panel->Windows().guide->Close();
}

void GuiderConnect(TFParam& p) {
    if (p.signature != sfNone && p.signature != sfS) return;
    ResultNumber(p, 0);
    TFormQCCD* panel = RequireCameraPanel(p);
    if (panel == nullptr) return;
    if (!ConnectDriver(p, *panel->CBGuide, panel->Control().GuideConnected(), &TFormQCCD::ButCheckGUDClick, *panel))
        ResultFail(p);
    else if (panel->Control().GuideConnected())
        ResultNumber(p, 1);
    else
        ResultFail(p, "CCD Guider is not connected");
}

void GuiderConnected(TFParam& p) {
    if (p.signature != sfNone) return;
    TFormQCCD* panel = ScriptPanel();
    ResultNumber(p, panel != nullptr && panel->Control().GuideConnected() ? 1 : 0);
}

void GuiderBinning(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    TFormQCCD* panel = ScriptPanel();
    if (panel != nullptr && panel->Control().GuideConnected()) SelectClamped(*panel->GuideBinning, ArgInteger(p, 0));
}

void GuiderSelect(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    RequireCamera(p);
}

} // namespace

void RegisterCameraScriptFunctions() {
    RegisterScriptFunctions({
        {"camera.start", CameraStart},
        {"camera.stop", CameraStop},
        {"camera.connect", CameraConnect},
        {"camera.connected", CameraConnected},
        {"camera.disconnect", CameraDisconnect},
        {"camera.exposing", CameraExposing}, {"camera.isexposing", CameraExposing},
        {"camera.binning", CameraBinning},
        {"camera.subframe", CameraSubframe},
        {"camera.selectdark", CameraSelectDark}, {"camera.selectdarkframe", CameraSelectDark},
        {"camera.enabledark", CameraEnableDark}, {"camera.enabledarkframe", CameraEnableDark},
        {"camera.settemperature", CameraSetTemperature},
        {"camera.gettemperature", CameraGetTemperature},
        {"camera.setoption", CameraSetOption},
        {"camera.stopautoguide", CameraStopAutoguide}, {"guider.stopautoguide", CameraStopAutoguide},
        {"guider.connect", GuiderConnect},
        {"guider.connected", GuiderConnected},
        {"guider.binning", GuiderBinning},
        {"guider.settemperature", GuiderSetTemperature},
        {"guider.gettemperature", GuiderGetTemperature},
        {"guider.select", GuiderSelect},
    });
}
