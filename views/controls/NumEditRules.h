#pragma once
// The rules of the numeric edit and its spin button: reading a typed number tolerantly, writing a
// value with its precision and decimals, the range, the keys it takes, its height and the press,
// drag and auto-repeat of the spin button.
#include <cstdint>
#include <string>
#include <string_view>

// The typed text as a finite number: blanks around are dropped, "," counts as ".", and a text
// that starts with the separator gets a "0" in front. False when it is not a finite number.
bool ParseNumEditText(std::string_view text, double& out);

struct TNumEditRange {
    double minValue = 0;
    double maxValue = 0;
};
// The value limited to the range (not limited when both ends are equal); inRange tells whether it
// already lay within it.
double LimitNumEditValue(double x, const TNumEditRange& range, bool& inRange);

struct TNumEditFormat {
    int precision = 15; // significant digits; 15 is the shortest text of 15 digits
    int decimals = 0;   // at least this many digits after the point
    bool alwaysSign = false;
};
std::string FormatNumEditValue(double v, const TNumEditFormat& format);

// The value limited to -2147483647..2147483647 and rounded half to even.
int32_t NumEditAsInteger(double v);

enum class TNumEditCharClass { Accept, Refuse, Confirm };
// Classifies a typed character (a code point, control characters below 32 included).
TNumEditCharClass ClassifyNumEditChar(char32_t c, bool alwaysInteger, bool editorEnabled);

// Smallest height of the field: 4 borders, the font's line and a quarter of the smaller of that
// and the system font's line, plus 2.
int NumEditMinHeight(int borderHeight, int fontLineHeight, int systemFontLineHeight);

struct TSpinRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// Where the spin button sits in a field of the given size whose frame is `frame` pixels wide.
TSpinRect NumEditSpinRect(int fieldWidth, int fieldHeight, int buttonWidth, int frame);

// Press, drag and auto-repeat of the two-way spin button. The owner starts a timer with
// TimerInterval() after Press and calls Tick on each of its timeouts.
class TSpinButtonLogic {
public:
    static constexpr int FirstDelayMs = 500;
    static constexpr int RepeatDelayMs = 100;
    static constexpr int DragStep = 18;

    // Any mouse button; only the left one presses a half (x < width div 2 is the down half).
    void Press(int x, int width, bool leftButton);
    void Move(int x);
    // One timer timeout: true when a step is due. The timer stops when no half is pressed or the
    // button lost the mouse.
    bool Tick(bool capturesMouse);
    void Release();

    bool UpPressed() const { return upPressed_; }
    bool DownPressed() const { return downPressed_; }
    int Multiplier() const { return multiplier_; }
    bool TimerRunning() const { return timerRunning_; }
    int TimerInterval() const { return interval_; }

private:
    bool upPressed_ = false;
    bool downPressed_ = false;
    int multiplier_ = 1;
    int pressX_ = 0;
    bool timerRunning_ = false;
    int interval_ = FirstDelayMs;
};
