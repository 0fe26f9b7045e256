// The telescope window's part of the autoguider: the guide pulses of each axis on the connected
// mount and the calibration of the guide speeds and the camera angle.
#include "plugin/picamdesk/telescope/uFormTele.h"

#include "core/LibLog.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/panel/uFormQCCD.h"
#include "plugin/picamdesk/guide/uGuideCorrect.h"
#include "plugin/picamdesk/host/uMiscFeedback.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kCalibrationMoveMs = 800, kCalibrationStepMs = 200, kCalibrationDecStepMs = 300;
constexpr int kCalibrationSteps = 7;
constexpr double kCalibrationMinMove = 0.5, kBacklashTakeUp = 3;

// Each guide pulse at debug level, so that a night's guiding can be followed in the log.
void LogPulse(const char* direction, int ms) {
    if (LogEnabled(TLogLevel::Debug)) LogDebug(TLogCategory::Guide, std::string("Pulse ") + direction + " " + std::to_string(ms) + " ms");
}

void ShowCalibrationStep(TGuideLink& link, int step) {
    link.SetCaption("Calibration ... " + std::to_string(step) + " / " + std::to_string(kCalibrationSteps));
}

// count waits of 200 ms, a fresh frame at the freshAt-th (0: none); false when that frame did not come.
bool CalibrationWait(TGuideLink& link, int count, int freshAt) {
    for (int i = 1; i <= count; ++i) {
        if (i == freshAt) {
            link.FreshFrame();
            if (!link.FrameCame()) return false;
        }
        link.Pause(kCalibrationStepMs);
    }
    return true;
}

// The panel's "Lost guide star" sound for a drift beyond the axis's maximum.
void PlayGuideLostSound(const QWidget* panel, double drift, const TGuideAxis& axis) {
    if (!DriftLosesStar(drift, axis)) return;
    const auto* form = dynamic_cast<const TFormQCCD*>(panel);
    PlaySystemSound(form != nullptr && form->LostStarSound != nullptr && form->LostStarSound->isChecked(), true);
}

} // namespace

void TFormTele::RotateByGuideAngle(double& x, double& y) const {
    if (const TGuideLink* link = OpenGuideLink()) RotateByAngle(link->Settings().angle, x, y);
}

bool TFormTele::IsWaitingForAutoguide() const {
    if (RaBuffer.Size() != 2 || DecBuffer.Size() != 2) return false;
    const auto* panel = dynamic_cast<const TFormQCCD*>(panel_);
    return panel != nullptr && panel->StatusLabel != nullptr &&
           panel->StatusLabel->text().contains("Waiting for autoguide");
}

void TFormTele::SizeGuideBuffers(bool badSeeing) {
    RaBuffer.SetSize(badSeeing ? 2 : 1, 0);
    DecBuffer.SetSize(badSeeing ? 2 : 1, 0);
}

bool TFormTele::GuideCorrectX(double drift) {
    TGuideLink* link = OpenGuideLink();
    if (guide_ == nullptr || link == nullptr || awaitingMove_) return false;
    const TGuideSettings s = link->Settings();
    PlayGuideLostSound(panel_, drift, s.ra);
    const int c = AxisPulseMs(drift, s.ra, RaBuffer, IsWaitingForAutoguide(), StarLost);
    if (c == 0) return false;
    const int ms = std::min(std::abs(c), kMaxGuidePulseMs);
    LogPulse(c >= 1 ? "west" : "east", ms);
    if (!Tell("guide pulse in RA", c >= 1 ? guide_->MoveWest(ms) : guide_->MoveEast(ms))) return false;
    // The Dec pulse that may follow must not cut this one.
    if (!AwaitMoveEnd(guide_)) return true;
    if (!s.badSeeing) DeskServices().Sleep(static_cast<int>(std::lround(s.pauseSeconds * 1000)));
    return true;
}

bool TFormTele::GuideCorrectY(double drift) {
    TGuideLink* link = OpenGuideLink();
    if (guide_ == nullptr || link == nullptr || awaitingMove_) return false;
    const TGuideSettings s = link->Settings();
    PlayGuideLostSound(panel_, drift, s.dec);
    const int c = AxisPulseMs(drift, s.dec, DecBuffer, IsWaitingForAutoguide(), StarLost);
    if (c == 0) return false;
    const int ms = DecPulseLength(c, LastDecSign, s);
    LogPulse(c >= 1 ? "north" : "south", ms);
    if (!Tell("guide pulse in Dec", c >= 1 ? guide_->MoveNorth(ms) : guide_->MoveSouth(ms))) return false;
    if (!AwaitMoveEnd(guide_)) return true;
    if (!s.badSeeing) DeskServices().Sleep(static_cast<int>(std::lround(s.pauseSeconds * 1000)));
    return true;
}

void TFormTele::CalibrateGuideRates() {
    if (calibrating_) return;
    if (guide_ == nullptr) {
        PluginInfoBox("Telescope is not connected");
        return;
    }
    TGuideLink* link = OpenGuideLink();
    if (link == nullptr) {
        PluginInfoBox("Please open the Guide Window around a star, without Marking it");
        return;
    }
    calibrating_ = true;
    SetHourglassCursor();
    // A calibration that cannot go on says why and leaves the window as it was.
    const auto fail = [&](const char* text) {
        LogWarning(TLogCategory::Guide, std::string("Calibration stopped: ") + text);
        DeskServices().MessageBox("Guide Window", text, MB_OK | MB_ICONWARNING | MB_TASKMODAL | MB_TOPMOST);
        link->SetCaption("Guide Window");
        SetDefaultCursor();
        calibrating_ = false;
    };
    constexpr const char* kMountGone = "The telescope went away during the calibration.";
    constexpr const char* kNoFrame = "The guide camera gave no frame: the calibration stopped.\rCheck the camera, then try again.";
    link->SetCalibration(5, 5, 0, false);
    link->MarkStarForCalibration(false);
    ShowCalibrationStep(*link, 1);
    CalibrationWait(*link, 10, 0);

    ShowCalibrationStep(*link, 2);
    double x0 = 0, y0 = 0, x = 0, y = 0;
    link->StarPosition(x0, y0);
    LogPulse("west", kCalibrationMoveMs);
    if (const TDeviceOutcome west = Tell("calibration move west", guide_->MoveWest(kCalibrationMoveMs)); !west)
        return fail(("The mount did not take the calibration move: " + west.Reason).c_str());
    if (!AwaitMoveEnd(guide_)) return fail(kMountGone);
    ShowCalibrationStep(*link, 3);
    if (!CalibrationWait(*link, 15, 10)) return fail(kNoFrame);
    link->StarPosition(x, y);
    const double dx = x0 - x, dy = y0 - y, s = std::hypot(dx, dy);
    if (s < kCalibrationMinMove || guide_ == nullptr)
        return fail("The star did not move: check the mount's guide connection.\r"
                    "(The telescope is not moving or its speed is less than 0.5 pixel per second.)");
    const int angle = CalibratedAngle(dx, dy);
    const double raSpeed = CalibratedSpeed(s);
    link->SetCalibration(raSpeed, 5, angle, false);

    ShowCalibrationStep(*link, 4);
    LogPulse("east", kCalibrationMoveMs);
    if (const TDeviceOutcome east = Tell("calibration move east", guide_->MoveEast(kCalibrationMoveMs)); !east)
        return fail(("The mount did not take the calibration move: " + east.Reason).c_str());
    if (!AwaitMoveEnd(guide_)) return fail(kMountGone);
    if (!CalibrationWait(*link, 15, 10)) return fail(kNoFrame);
    double x2 = 0, y2 = 0;
    link->StarPosition(x2, y2);

    ShowCalibrationStep(*link, 5);
    double ex = 0, ey = 0;
    for (int i = 0; i < 10 && guide_ != nullptr; ++i) {
        LogPulse("north", kCalibrationDecStepMs);
        if (const TDeviceOutcome north = Tell("calibration move north", guide_->MoveNorth(kCalibrationDecStepMs)); !north)
            return fail(("The mount did not take the calibration move: " + north.Reason).c_str());
        if (!AwaitMoveEnd(guide_)) return fail(kMountGone);
        link->FreshFrame();
        link->StarPosition(x, y);
        ex = x - x2;
        ey = y - y2;
        if (std::hypot(ex, ey) >= kBacklashTakeUp) break;
    }
    RotateByAngle(angle, ex, ey);
    const bool invertDec = ey >= 1.5;
    link->Pause(400);

    ShowCalibrationStep(*link, 6);
    double x3 = 0, y3 = 0;
    link->StarPosition(x3, y3);
    if (guide_ != nullptr) {
        LogPulse("north", kCalibrationMoveMs);
        if (const TDeviceOutcome north = Tell("calibration move north", guide_->MoveNorth(kCalibrationMoveMs)); !north)
            return fail(("The mount did not take the calibration move: " + north.Reason).c_str());
        if (!AwaitMoveEnd(guide_)) return fail(kMountGone);
    }
    if (!CalibrationWait(*link, 10, 8)) return fail(kNoFrame);
    link->StarPosition(x, y);
    double fx = x - x3, fy = y - y3;
    RotateByAngle(angle, fx, fy);
    const double m = std::max(std::fabs(fy), s);
    const double decSpeed = CalibratedSpeed(std::min(m, 3 * s));
    link->SetCalibration(raSpeed, decSpeed, angle, invertDec);
    char caption[96];
    std::snprintf(caption, sizeof caption, "Calibration  =  %3.1f  %3.1f  %.3d\xC2\xB0", raSpeed, decSpeed, angle);
    link->SetCaption(caption);
    LogInfo(TLogCategory::Guide, caption);
    if (guide_ != nullptr) {
        LogPulse("south", 1200);
        (void)Tell("move back after the calibration", guide_->MoveSouth(1200));
    }
    link->MarkStarForCalibration(true);
    SetDefaultCursor();
    calibrating_ = false;
}
