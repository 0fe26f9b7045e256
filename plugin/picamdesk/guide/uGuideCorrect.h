#pragma once
// The autoguider's control law without windows: the pulse a drift asks of one axis, the Dec
// backlash on a reversal, the enable boxes of the guide error, the settle state of one frame's
// corrections, the dither of the reference and its nudge, and the numbers of the calibration.
#include "plugin/picamdesk/common/uMisc.h"

#include <cstdint>
#include <functional>
#include <string>

// One axis of the active calibration set with its drift limits (pixels, pixels per second).
struct TGuideAxis {
    double speed = 5;
    bool invert = false;
    double minDrift = 0.4, maxDrift = 6.5;
};

// The guide window's settings the corrections read.
struct TGuideSettings {
    TGuideAxis ra, dec;
    double angle = 0;             // degrees
    double pauseSeconds = 0.1;    // "Pause after pulse"
    double backlashSeconds = 0.4; // "DEC backlash (sec)"
    bool adaptiveBacklash = true, badSeeing = false, dualAxis = false;
    bool enableRa = false, enableDecMinus = false, enableDecPlus = false; // "RA", "D-", "D+"
};

constexpr int kMaxGuidePulseMs = 5000;

// x' = x cos a + y sin a, y' = -x sin a + y cos a.
void RotateByAngle(double angleDegrees, double& x, double& y);
// Unchecked boxes zero their part of the drift.
void ApplyEnableBoxes(const TGuideSettings& settings, double& x, double& y);

// Not below the axis's minimum drift and beyond its maximum: the star counts as lost.
bool DriftLosesStar(double drift, const TGuideAxis& axis);
// What a drift asks of one axis: 0 below the minimum or above the maximum (lost is set then, and
// cleared by any accepted drift); else the pulse time goes into the buffer (twice while a script
// waits for the guider) and the buffer's smallest entry, rounded, is the answer. A non-zero answer
// empties the buffer.
int AxisPulseMs(double drift, const TGuideAxis& axis, TQBuffer& buffer, bool twice, bool& lost);
// The Dec pulse of a non-zero answer: the backlash time added on a reversal of the last sign,
// which then takes this one's; capped.
int DecPulseLength(int c, int& lastSign, const TGuideSettings& settings);

// One frame's corrections: the larger component (both with dual axis) is offered to its pulse
// routine; a sent pulse sets the settle state to 1 and the arrow ('W', 'E', 'N', 'S'). The
// state reaches 2 on a frame without a pulse after an earlier one. Answers the arrow, 0 for none.
char CorrectFrame(double x, double y, bool dualAxis, int& settleState, const std::function<bool(double)>& pulseX,
                  const std::function<bool(double)>& pulseY);

// The dither's last offset (in units of the dither size) and its quadrant counter.
struct TDitherState {
    double ox = 0, oy = 0;
    int quadrant = 0;
    // amount = y * 256 + x, the sizes in pixels; moves the reference within an ellipse of
    // 0.75 of them (at most 10 pixels), visiting the quadrants in turn.
    void Dither(int amount, double& refX, double& refY);
};

// Without a reference (x < 0) nothing; a component above 5 pixels is ignored; a coordinate below
// 1 becomes 1.
void NudgeReference(double dx, double dy, double& refX, double& refY);

// The calibration's speed from a move of s pixels in 800 ms, to one decimal.
double CalibratedSpeed(double pixels);
// The angle of a move in whole degrees.
int CalibratedAngle(double dx, double dy);

// What the telescope window's pulses and calibration ask of the open guide window.
class TGuideLink {
public:
    virtual ~TGuideLink() = default;
    virtual TGuideSettings Settings() const = 0;
    // The star's centroid; -1 before the first measurement.
    virtual void StarPosition(double& x, double& y) const = 0;
    // Mark star as the calibration presses it (corrections off); remove takes the reference away.
    virtual void MarkStarForCalibration(bool remove) = 0;
    // Waits for the camera, then takes and measures one frame.
    virtual void FreshFrame() = 0;
    // The last fresh frame came (the camera's driver answered that it read one).
    virtual bool FrameCame() const { return true; }
    // Waits while window messages are processed.
    virtual void Pause(int ms) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // The active set as the calibration found it.
    virtual void SetCalibration(double raSpeed, double decSpeed, int angle, bool invertDec) = 0;
    // The telescope window connected or disconnected its mount.
    virtual void TelescopeConnected(bool connected) = 0;
};

// The open guide window's link; null while none is open.
TGuideLink* OpenGuideLink();
void SetOpenGuideLink(TGuideLink* link);
