#include "app/mainwindow/uToneBar.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>

int ToneArrowTop(double threshold, double dataMin, double dataMax, int barHeight, int arrowHeight) {
    const int h = arrowHeight - 2;
    const double p = LogMap(dataMin, dataMax, threshold, 0, barHeight - h, 2);
    return barHeight - static_cast<int>(SafeRound(p)) - h;
}

uint32_t ToneGreyLine(int i) {
    const uint32_t g = static_cast<uint32_t>(std::clamp(255 - i, 0, 255));
    return g | g << 8 | g << 16;
}

double ToneArrowThreshold(int arrowTop, double dataMin, double dataMax, int barHeight, int arrowHeight) {
    const int h = arrowHeight - 2;
    return ExpMap(0, barHeight - h, barHeight - arrowTop - h, dataMin, dataMax, 2);
}

int ToneDragTop(int mouseY, int arrowTop, int arrowHeight, int barHeight) {
    return std::clamp(mouseY + arrowTop - arrowHeight / 2, 0, std::max(0, barHeight - arrowHeight / 2));
}

double ToneClickStep(double low, double high) { return std::max((high - low) / 50, 1.0); }
