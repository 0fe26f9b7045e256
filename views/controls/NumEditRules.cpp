#include "views/controls/NumEditRules.h"

#include "core/LibNumText.h"
#include "core/LibNumeric.h"

#include <cmath>

bool ParseNumEditText(std::string_view text, double& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    std::string s(text);
    for (char& c : s)
        if (c == ',') c = '.';
    if (!s.empty() && s.front() == '.') s.insert(s.begin(), '0');
    return TryParseDouble(s, out);
}

double LimitNumEditValue(double x, const TNumEditRange& range, bool& inRange) {
    inRange = x >= range.minValue && x <= range.maxValue;
    if (range.maxValue == range.minValue) return x;
    return DoubleClamp(x, range.minValue, range.maxValue);
}

std::string FormatNumEditValue(double v, const TNumEditFormat& format) {
    std::string text = FormatGeneral(v, format.precision < 15 ? format.precision : 15);
    if (format.alwaysSign && v >= 0) text.insert(text.begin(), '+');
    // An exponent form takes no decimals: "1E20.00" would no longer read as a number.
    if (format.decimals > 0 && text.find('E') == std::string::npos) {
        size_t point = text.find_first_of(".,");
        if (point == std::string::npos) {
            text += '.';
            point = text.size() - 1;
        }
        const int have = static_cast<int>(text.size() - point - 1);
        if (have < format.decimals) text.append(static_cast<size_t>(format.decimals - have), '0');
    }
    return text;
}

int32_t NumEditAsInteger(double v) {
    return static_cast<int32_t>(RoundHalfEven(DoubleClamp(v, -2147483647.0, 2147483647.0)));
}

TNumEditCharClass ClassifyNumEditChar(char32_t c, bool alwaysInteger, bool editorEnabled) {
    if (c == '\r' || c == '\n') return TNumEditCharClass::Confirm;
    bool valid = c == '+' || c == '-' || (c >= '0' && c <= '9') || c < 32;
    if (!alwaysInteger && (c == ',' || c == '.')) valid = true;
    if (!editorEnabled && (c >= 32 || c == '\b')) valid = false;
    return valid ? TNumEditCharClass::Accept : TNumEditCharClass::Refuse;
}

int NumEditMinHeight(int borderHeight, int fontLineHeight, int systemFontLineHeight) {
    const int smaller = fontLineHeight < systemFontLineHeight ? fontLineHeight : systemFontLineHeight;
    return 4 * borderHeight + fontLineHeight + smaller / 4 + 2;
}

TSpinRect NumEditSpinRect(int fieldWidth, int fieldHeight, int buttonWidth, int frame) {
    return {fieldWidth - buttonWidth - frame, frame, buttonWidth, fieldHeight - 2 * frame};
}

void TSpinButtonLogic::Press(int x, int width, bool leftButton) {
    pressX_ = x;
    multiplier_ = 1;
    if (leftButton) {
        downPressed_ = x < width / 2;
        upPressed_ = !downPressed_;
    }
    timerRunning_ = true;
    interval_ = FirstDelayMs;
}

void TSpinButtonLogic::Move(int x) {
    if (!upPressed_ && !downPressed_) return;
    const int d = upPressed_ ? x - pressX_ : pressX_ - x;
    multiplier_ = d / DragStep + 1;
}

bool TSpinButtonLogic::Tick(bool capturesMouse) {
    if (!timerRunning_) return false;
    interval_ = RepeatDelayMs;
    if ((!upPressed_ && !downPressed_) || !capturesMouse) {
        timerRunning_ = false;
        return false;
    }
    return true;
}

void TSpinButtonLogic::Release() {
    upPressed_ = false;
    downPressed_ = false;
    timerRunning_ = false;
}
