#include "plugin/picamdesk/focus/uFormFocusRules.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFocusExposureFactor = 1.75, kFocusExposureMin = 0.0002, kFocusExposureMax = 3;

// Characters 2-6 and 11-19 of a log line; false when either is missing, unreadable or zero.
bool ReadAutofocusLine(const std::string& line, int& position, int& value) {
    if (line.size() < 11) return false;
    int32_t p = 0, v = 0;
    if (!TryParseInt(TrimText(std::string_view(line).substr(1, 5)), p) ||
        !TryParseInt(TrimText(std::string_view(line).substr(10, 9)), v) || p == 0 || v == 0)
        return false;
    position = p;
    value = v;
    return true;
}

} // namespace

std::string AutofocusLogLine(int position, int value) {
    return "P" + FormatIntZeroPadded(position, 5) + " -> " + FormatInt(value);
}

int BestPosition(const std::vector<std::string>& log, int step) {
    if (log.size() <= 4) return 0;
    std::vector<int> positions(log.size()), values(log.size());
    for (size_t i = 0; i < log.size(); ++i)
        if (!ReadAutofocusLine(log[i], positions[i], values[i])) return 0;
    const size_t s = static_cast<size_t>(std::max_element(values.begin(), values.end()) - values.begin());
    if (s == 0 || s + 1 == log.size()) return positions[s];
    const double d1 = values[s] - values[s - 1], d2 = values[s] - values[s + 1];
    const double c = d1 <= d2 ? d1 / (d2 + 0.5) : d2 / (d1 + 0.5);
    // The top lies towards the higher neighbour.
    double shift = step * (1 - c) / 2;
    if (d2 > d1) shift = -shift;
    return positions[s] + static_cast<int>(std::nearbyint(shift));
}

void TAutofocusRun::Start() {
    trial_ = 0;
    running_ = true;
}

bool TAutofocusRun::Stop() {
    const bool was = running_;
    running_ = false;
    return was;
}

TAutofocusAction TAutofocusRun::Finish(const std::string& status) {
    status_ = status;
    running_ = false;
    TAutofocusAction action;
    action.finished = true;
    return action;
}

TAutofocusAction TAutofocusRun::Step(int position, int focus) {
    const TAutofocusSettings& s = settings;
    TAutofocusAction action;
    if (trial_ == 0) {
        trial_ = 1;
        log_.clear();
        exposure_ = 0;
        values_.SetSize(s.exposures, 0);
        status_ = "Starting autofocus ...";
        action.move = true;
        action.target = position - s.step * (s.positions / 2);
        return action;
    }
    if (trial_ <= s.positions) {
        ++exposure_;
        status_ = "Position " + FormatInt(trial_) + "/" + FormatInt(s.positions) + ", Exposure " + FormatInt(exposure_) +
                  "/" + FormatInt(s.exposures) + ", Focus = " + FormatInt(focus);
        values_.Add(focus);
        if (exposure_ < s.exposures) return action;
        ++trial_;
        log_.push_back(AutofocusLogLine(position, static_cast<int>(std::nearbyint(values_.MeanOfLargest()))));
        exposure_ = 0;
        values_.SetSize(s.exposures, 0);
        if (trial_ <= s.positions) {
            action.move = true;
            action.target = position + s.step;
            return action;
        }
    }
    if (trial_ == s.positions + 1) {
        best_ = BestPosition(log_, s.step);
        if (best_ == 0) {
            log_.push_back("Failed");
            return Finish("Failed");
        }
        log_.push_back("P" + FormatIntZeroPadded(best_, 5) + " <- Best(V)");
        if (s.backlash) {
            // From below, so that the last move to the best position takes up the play.
            ++trial_;
            status_ = "Goto backlash position ...";
            action.move = true;
            action.target = best_ - s.step / 2;
            return action;
        }
    }
    if (trial_ >= kBestTrial) return Finish("Autofocus complete.");
    trial_ = kBestTrial;
    status_ = "Goto best position ...";
    action.move = true;
    action.target = best_;
    return action;
}

double StepFocusExposure(double seconds, bool longer) {
    const double next = longer ? seconds * kFocusExposureFactor : seconds / kFocusExposureFactor;
    return std::clamp(next, kFocusExposureMin, kFocusExposureMax);
}

std::string FocusExposureCaption(double seconds) { return "Exposure = " + FormatFixedWidth(seconds, 3, 5); }

int FocusZoom(int viewWidth, int viewHeight, int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0) return 1;
    return std::max(1, std::min(viewWidth / frameWidth, viewHeight / frameHeight));
}

void FocusFrameOrigin(int x, int y, int h, int chipWidth, int chipHeight, int& originX, int& originY) {
    const int64_t cw = chipWidth, ch = chipHeight;
    originX = static_cast<int>(x * cw / 100000);
    originY = static_cast<int>(ch - y * ch / 100000 - h * ch / 100000);
}

std::string FocusWidthText(double widthX10) { return FormatFixed(widthX10 / 10, 1); }

std::string FocusAverageText(double widthX10, double heightX10, double peak, double chipX, double chipY) {
    return " Average = " + FocusWidthText(widthX10) + " / " + FocusWidthText(heightX10) + " / " +
           FormatInt(static_cast<int64_t>(std::nearbyint(peak))) + "       X,Y = " + FormatFixed(chipX, 1) + "  " +
           FormatFixed(chipY, 1);
}
