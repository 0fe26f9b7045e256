#include "dialogs/calibration/BlinkRules.h"

#include "core/LibNumeric.h"
#include "views/MainChildRules.h"

#include <algorithm>
#include <cstdio>

int BlinkInterval(int speed) { return 650 - 30 * std::clamp(speed, 0, 20); }

TBlinkOffset BlinkOffset(int zoom48, int dx, int dy) { return {zoom48 * dx / 48, -zoom48 * dy / 48}; }

std::string BlinkShiftCaption(int dx, int dy) {
    if (dx == 0 && dy == 0) return {};
    char text[48];
    std::snprintf(text, sizeof text, "dx=%d  dy=%d", dx, dy);
    return text;
}

bool StepBlinkShift(int key, int& dx, int& dy) {
    switch (key) {
    case kKeyLeft: --dx; return true;
    case kKeyRight: ++dx; return true;
    case kKeyUp: ++dy; return true;
    case kKeyDown: --dy; return true;
    default: return false;
    }
}

int RoundedShift(double shift) { return static_cast<int>(SafeRound(shift)); }
