/*
 * Turns measured drifts into pulse times and directions, moves the reference for dithering and
 * nudging, and derives speed and angle from a calibration move. The control functions keep nothing
 * between calls: the pulse buffer, last Dec sign, settle state and reference belong to the caller
 * and change through references. Only the pointer to the open guide link is held here.
 */
#include "plugin/picamdesk/guide/uGuideCorrect.h"

#include "core/LibNumeric.h"
#include "core/LibRandom.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGuideDeadBand = 0.03;
constexpr double kNudgeLimit = 5;
constexpr double kDitherScale = 0.75, kDitherMaxPixels = 10;
// A broken random source cannot hold the dither forever.
constexpr int kDitherDraws = 1000;

int PulseSign(int v) { return (v > 0) - (v < 0); }

} // namespace

void RotateByAngle(double angleDegrees, double& x, double& y) {
    const double a = angleDegrees * kDegree, c = std::cos(a), s = std::sin(a);
    const double rx = x * c + y * s, ry = -x * s + y * c;
    x = rx;
    y = ry;
}

void ApplyEnableBoxes(const TGuideSettings& settings, double& x, double& y) {
    if (!settings.enableRa) x = 0;
    if (!settings.enableDecMinus && y < 0) y = 0;
    if (!settings.enableDecPlus && y > 0) y = 0;
}

bool DriftLosesStar(double drift, const TGuideAxis& axis) {
    const double size = std::fabs(drift);
    // The first test matters only if maxDrift is set below minDrift: a drift under the minimum
    // then still does not count as lost.
    return size >= axis.minDrift && size > axis.maxDrift;
}

int AxisPulseMs(double drift, const TGuideAxis& axis, TQBuffer& buffer, bool twice, bool& lost) {
    if (std::fabs(drift) < axis.minDrift) return 0;
    if (DriftLosesStar(drift, axis)) {
        lost = true;
        return 0;
    }
    lost = false;
    if (axis.invert) drift = -drift;
    // An eighth of the minimum is taken off the drift's size. With the defaults (0.4, speed 5), a
    // drift of 0.45 becomes 0.40 and asks for 0.40 * 1000 / 5 = 80 ms.
    const double band = axis.minDrift / 8;
    double d = drift > 0 ? drift - band : drift + band;
    if (std::fabs(d) < kGuideDeadBand) d = 0;
    const double t = std::nearbyint(d * 1000 / axis.speed);
    buffer.Add(t);
    if (twice) buffer.Add(t);
    const int c = static_cast<int>(std::nearbyint(buffer.SmallestMagnitude()));
    if (c != 0) buffer.Fill(0);
    return c;
}

int DecPulseLength(int c, int& lastSign, const TGuideSettings& settings) {
    int ms = std::abs(c);
    // No backlash is added while lastSign is 0. With adaptive backlash and speed 5, c = -80 after
    // a positive pulse gives 80 + 200 / 5 = 120 ms. The result has no sign, so the direction must
    // come from c.
    if (lastSign != 0 && PulseSign(c) != lastSign) {
        ms += static_cast<int>(settings.adaptiveBacklash ? std::nearbyint(200 / settings.dec.speed)
                                                         : std::nearbyint(settings.backlashSeconds * 1000));
    }
    lastSign = PulseSign(c);
    return std::min(ms, kMaxGuidePulseMs);
}

char CorrectFrame(double x, double y, bool dualAxis, int& settleState, const std::function<bool(double)>& pulseX,
                  const std::function<bool(double)>& pulseY) {
    // Moved on before the pulses, so that a sent one can put it back to 1. From 0, two frames
    // without a pulse give 1, then 2.
    if (settleState == 1) settleState = 2;
    char arrow = 0;
    if (x != 0 || y != 0) {
        if ((std::fabs(x) > std::fabs(y) || dualAxis) && pulseX(x)) {
            settleState = 1;
            arrow = x > 0 ? 'W' : 'E';
        }
        if ((std::fabs(y) > std::fabs(x) || dualAxis) && pulseY(y)) {
            settleState = 1;
            arrow = y > 0 ? 'N' : 'S';
        }
    }
    if (settleState == 0) settleState = 1;
    return arrow;
}

void TDitherState::Dither(int amount, double& refX, double& refY) {
    double c = 0, b = 0;
    for (int draw = 0; draw < kDitherDraws; ++draw) {
        c = RandomUniform();
        b = RandomUniform();
        if (quadrant & 1) c = -c;
        if (quadrant & 2) b = -b;
        // The signs place the draw in the current quadrant; it must lie in the unit circle and at
        // least 0.5 from the last offset, so each dither is a visible move. If the draws run out,
        // the last one is used.
        if (c * c + b * b <= 1 && std::hypot(c - ox, b - oy) >= 0.5) break;
    }
    const double sx = std::clamp((amount % 256) * kDitherScale, 0.0, kDitherMaxPixels);
    const double sy = std::clamp((amount / 256 % 256) * kDitherScale, 0.0, kDitherMaxPixels);
    // Only the difference from the last offset is added, so with an unchanged amount the dithers
    // stay around the original reference instead of adding up.
    refX += (c - ox) * sx;
    refY += (b - oy) * sy;
    ox = c;
    oy = b;
    quadrant = (quadrant + 1) % 4;
}

void NudgeReference(double dx, double dy, double& refX, double& refY) {
    if (refX < 0) return;
    if (std::fabs(dx) <= kNudgeLimit) refX = std::max(refX + dx, 1.0);
    if (std::fabs(dy) <= kNudgeLimit) refY = std::max(refY + dy, 1.0);
}

// The factor 1.05 sets the speed 5% above the measured one, which shortens the pulses AxisPulseMs
// derives from it: 8 pixels give 8 / 0.8 * 1.05 = 10.5.
double CalibratedSpeed(double pixels) { return std::nearbyint(pixels / 0.8 * 1.05 * 10) / 10; }

int CalibratedAngle(double dx, double dy) { return static_cast<int>(std::nearbyint(std::atan2(dy, dx) / kDegree)); }

namespace {
// The slot does not own the link; whoever sets it has to set null before the link is destroyed.
TGuideLink*& GuideLinkSlot() {
    static TGuideLink* link = nullptr;
    return link;
}
} // namespace

TGuideLink* OpenGuideLink() { return GuideLinkSlot(); }
void SetOpenGuideLink(TGuideLink* link) { GuideLinkSlot() = link; }
