/*
 * Turns progress reports into steps for the window to carry out. Update folds the parts into one
 * total, decides on closing or showing, then derives the gauge and the caption. Its timing fields
 * are plain and belong to one thread; the cancel flag alone is atomic, so a worker may clear it.
 */
#include "app/smalldialogs/uWaitRules.h"

#include <cmath>
#include <cstdlib>

std::string RemainingTimeCaption(const TWaitTexts& texts, int64_t seconds) {
    if (seconds <= 60) return texts.pressEsc + "   [ " + std::to_string(seconds) + " " + texts.seconds + " ]";
    // 754 s becomes 750 and reads as 12 minutes, 30.
    if (seconds > 600) seconds -= seconds % 10;
    return texts.pressEsc + "   [ " + std::to_string(seconds / 60) + " " + texts.minutes + ", " +
           std::to_string(seconds % 60) + "\" ]";
}

void TWaitRules::OnShow(int64_t now) {
    cancel_.store(false);
    timeMode_ = false;
    gauge_ = 0;
    previousEstimate_ = 0;
    startTick_ = now;
}

void TWaitRules::UpdateFromWorker(int32_t position) {
    if (position == 0) cancel_.store(false);
}

TWaitStep TWaitRules::Update(int32_t maximum32, int32_t position32, int32_t part, int32_t partCount, int64_t now,
                             bool visible) {
    TWaitStep step;
    // 64 bits: a part count times a large maximum must not wrap.
    int64_t maximum = maximum32;
    int64_t position = position32;
    if (partCount > 0) {
        // Parts count from 0: part 1 of 4 at 50 of 100 is 150 of 400.
        position += int64_t(part) * maximum;
        maximum *= partCount;
    }
    if (position >= maximum) {
        step.close = true;
        return step;
    }
    if (position == 0) {
        cancel_.store(false);
        timeMode_ = false;
        lastShowTick_ = now;
        startTick_ = now;
    }
    int64_t elapsed = now - startTick_;
    const double expected = std::nearbyint(double(elapsed) * double(maximum) / double(std::llabs(position) + 1));
    // A hidden window appears when more than 70 ms have passed since the last show or restart and
    // the projected total is more than 70 ms away from the elapsed time, so a quick job ends
    // unseen.
    const bool due = std::llabs(now - lastShowTick_) > 70 && std::fabs(double(elapsed) - expected) > 70;
    if (due || visible) {
        lastShowTick_ = now;
        step.show = true;
        // Showing the window starts its own timing.
        if (!visible) OnShow(now);
        elapsed = now - startTick_;
        step.percent = std::to_string(gauge_ / 10) + " %";
        gauge_ = maximum > 0 ? static_cast<int>(position * 1000 / maximum) : 0;
        step.gauge = gauge_;
        if (elapsed > 2000 && gauge_ < 100) timeMode_ = true;
    }
    if (timeMode_ && now - lastEstimateTick_ >= 500) {
        lastEstimateTick_ = now;
        // The 0.1 keeps a gauge of 0 from dividing by zero. Gauge 50 after 3000 ms gives a total
        // near 59880 ms, so 56 s remain.
        const double total = double(elapsed) * 1000.0 / (gauge_ + 0.1);
        int64_t s = (startTick_ + static_cast<int64_t>(std::nearbyint(total)) - now) / 1000;
        // With 40 s before, 56 becomes (56 + 120) / 4 = 44, which damps jumps.
        if (previousEstimate_ != 0) s = (s + 3 * previousEstimate_) / 4;
        previousEstimate_ = s;
        step.captionChanged = true;
        step.caption = RemainingTimeCaption(Texts, s);
    }
    return step;
}
