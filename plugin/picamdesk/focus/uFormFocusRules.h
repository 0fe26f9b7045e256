#pragma once
// The focus window's rules without its widgets: the automatic focus run over a row of focuser
// positions and the best position from its log, the exposure steps, the frame's place on the chip,
// the zoom of the view and the texts the window shows.
#include "plugin/picamdesk/common/uMisc.h"

#include <string>
#include <vector>

// "P%.5d -> %d": a position and its focus value.
std::string AutofocusLogLine(int position, int value);
// From the log of a run: the top of a parabola-like fit around the largest value, the position
// itself at either end; 0 with fewer than 5 lines or a zero or unreadable position or value.
int BestPosition(const std::vector<std::string>& log, int step);

struct TAutofocusSettings {
    int step = 300;      // 1..99999
    int positions = 7;   // 5..19, odd
    int exposures = 2;   // 1..8
    bool backlash = false;
};

// What one step of the run asks of the window.
struct TAutofocusAction {
    bool move = false;
    int target = 0;      // absolute focuser position
    bool finished = false;
};

class TAutofocusRun {
public:
    TAutofocusSettings settings;

    // Clears the trial counter; the first Step then starts the run.
    void Start();
    // The end of a run by the Stop button; false when none was running.
    bool Stop();
    bool Running() const { return running_; }
    // At the start and after each frame taken with the focuser still; position is the one read
    // now, focus the frame's focus value.
    TAutofocusAction Step(int position, int focus);
    const std::string& Status() const { return status_; }
    const std::vector<std::string>& Log() const { return log_; }
    int Best() const { return best_; }

private:
    enum : int { kBestTrial = 999 };
    TAutofocusAction Finish(const std::string& status);

    bool running_ = false;
    int trial_ = 0, exposure_ = 0, best_ = 0;
    TQBuffer values_;
    std::vector<std::string> log_;
    std::string status_;
};

// × or ÷ 1.75 within 0.0002..3 s.
double StepFocusExposure(double seconds, bool longer);
// "Exposure = %5.3f".
std::string FocusExposureCaption(double seconds);
// The largest whole zoom at which the frame fits the view, at least 1.
int FocusZoom(int viewWidth, int viewHeight, int frameWidth, int frameHeight);

// The corner of a star rectangle (1/100000 of the chip, vertical axis from the top) in chip
// pixels with the rows counted from the bottom.
void FocusFrameOrigin(int x, int y, int h, int chipWidth, int chipHeight, int& originX, int& originY);

// Widths in tenths of a pixel, shown in pixels with one decimal.
std::string FocusWidthText(double widthX10);
// " Average = x / y / peak       X,Y = cx  cy".
std::string FocusAverageText(double widthX10, double heightX10, double peak, double chipX, double chipY);
