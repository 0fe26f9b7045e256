/*
 * Pure calculations for image placement, level matching and value stepping: results depend on the
 * arguments alone, and no state is kept between calls.
 */
#include "dialogs/combine/CombineRules.h"

#include "core/LibNumeric.h"

#include <cmath>
#include <cstdlib>

bool MosaicFirstIsB(bool sameSize, int ax, int ay, int bx, int by, int64_t pixelsA, int64_t pixelsB) {
    bool bBeforeA = false;
    if (sameSize) {
        // On equal distances the vertical axis decides; if the points coincide, B is first.
        const bool vertical = std::abs(ay - by) >= std::abs(ax - bx);
        bBeforeA = vertical ? by < ay : bx < ax;
    }
    return !bBeforeA && pixelsB >= pixelsA;
}

TMosaicOffsets MosaicOffsets(int fx, int fy, int sx, int sy) {
    TMosaicOffsets o;
    if (fx < sx) o.FirstX = sx - fx;
    else o.SecondX = fx - sx;
    if (fy < sy) o.FirstY = sy - fy;
    else o.SecondY = fy - sy;
    return o;
}

void MosaicMatch(double brightness, double contrast, double range, double median, double& mul, double& add) {
    // With contrast 50, brightness 0 and median 1000, mul is 1.25 and add -250, so 1000 stays
    // 1000.
    mul = contrast / 200 + 1;
    add = brightness * range / 100 + (1 - mul) * median;
}

void PasteOffset(int x, int y, int width, int height, int& offsetX, int& offsetY) {
    offsetX = x - width / 2;
    offsetY = y - height / 2;
}

void SnapPasteCentre(int width, int height, int& cx, int& cy) {
    const int hw = width / 2, hh = height / 2;
    if (std::abs(cx - hw) <= 1 && std::abs(cy - hh) <= 1) {
        cx = hw;
        cy = hh;
    }
}

int JoystickPixels(int delta, int zoom48) {
    // The square root softens the zoom: at 192 (4:1) a drag of 10 gives 5 pixels. The lower bound
    // of 1 prevents division by zero.
    const double scale = std::sqrt(std::max(zoom48, 1) / 48.0);
    return static_cast<int>(SafeRound(delta / scale));
}

double MergeStepValue(int sign, double value, bool& additive) {
    additive = sign == 0 || sign == 1;
    if (sign == 1) return -value;
    if (sign == 3) return value == 0 ? 1 : 1 / value;
    return value;
}

double BloomingSpinStep(double value, bool up) {
    // The limits are exclusive: 100 steps up to 101, but 101 goes to 111 and snaps to 110.
    const double step = value > 10000 ? 1000 : value > 1000 ? 100 : value > 100 ? 10 : 1;
    return std::round((value + (up ? step : -step)) / step) * step;
}

double NiceRound(double x) {
    const double size = std::fabs(x);
    if (size < 5 || size > 1e9) return x;
    double result = x, v = x, c = 1;
    // 1234 passes 1230, 1200 and 1000; the next v is 0, which misses by more than 30 %, so 1000 is
    // returned. Reaching 0 is also what guarantees an end.
    for (;;) {
        v = RoundHalfEven(v / 10);
        c *= 10;
        if (std::fabs(x - v * c) > 0.3 * size) return result;
        result = v * c;
    }
}

double NiceStep(double x) {
    if (x < 1) return NiceRound(x);
    const double factors[] = {2, 2.5, 2};
    double best = 1, value = 1;
    // The strict comparison keeps the smaller value on a tie: 3.5 gives 2. The series ends at
    // 5e15.
    for (int k = 1; k < 48; ++k) {
        value *= factors[(k - 1) % 3];
        if (std::fabs(value - x) < std::fabs(best - x)) best = value;
    }
    return best;
}

double IsophoteOffsetLevel(double base, double step, int position) { return base + step * position / 100; }
