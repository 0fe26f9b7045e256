#pragma once
// The rules of the progress window: when it appears and closes, its gauge (0..1000), its
// percentage label and the remaining-time caption. Times are milliseconds of one clock.
#include <atomic>
#include <cstdint>
#include <string>

struct TWaitTexts {
    std::string pressEsc = "Press ESC to cancel";
    std::string seconds = "seconds";
    std::string minutes = "minutes";
};

// The caption for s remaining seconds: the seconds form up to 60 s, above that minutes and
// seconds, the seconds rounded down to tens above 600 s.
std::string RemainingTimeCaption(const TWaitTexts& texts, int64_t seconds);

// What the window does after one update.
struct TWaitStep {
    bool close = false;   // the operation ended: hide the window
    bool show = false;    // show it (when hidden) and let the message loop run
    int gauge = 0;        // when shown
    std::string percent;  // when shown: the label, from the gauge before this update
    bool captionChanged = false;
    std::string caption;
};

class TWaitRules {
public:
    // One update on the user-interface thread; visible tells whether the window is shown. A step
    // that shows a hidden window starts afresh (cancel request, timing, gauge, estimate).
    TWaitStep Update(int32_t maximum, int32_t position, int32_t part, int32_t partCount, int64_t now, bool visible);
    // An update from another thread: position 0 clears the request.
    void UpdateFromWorker(int32_t position);

    void RequestCancel() { cancel_.store(true); }
    bool Cancelled() const { return cancel_.load(); }
    bool RemainingTimeMode() const { return timeMode_; }
    int Gauge() const { return gauge_; }

    TWaitTexts Texts;

private:
    void OnShow(int64_t now);

    std::atomic<bool> cancel_{false};
    bool timeMode_ = false;
    int64_t startTick_ = 0;
    int64_t lastShowTick_ = 0;
    int64_t lastEstimateTick_ = 0;
    int64_t previousEstimate_ = 0; // seconds; 0: none
    int gauge_ = 0;
};
