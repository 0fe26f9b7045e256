#pragma once
// The histogram panels of the colour balance and colour curves dialogs, without widgets: the
// window of data values they show, the scale, the bars, the drag that pans or zooms the window,
// and the painting into the panel's 32-bit bitmap. Text is the form's: the scale gives each
// label its place, the form writes it.
#include <cstdint>
#include <string>
#include <vector>

class TBitmap;
class TBWImage;
class TQImage;

// The plane of channel 0 red, 1 green, 2 blue of a colour image (planes 2, 1, 3).
TBWImage& ChannelPlane(TQImage& image, int channel);

// The data values start .. start + range shown across a panel.
struct THistoWindow {
    double Start = 0;
    double Range = 1;
};

// d = high - low (1 when not positive): start = low - d/6, range = 8d/6, so that the levels sit at
// one eighth and seven eighths of the panel.
THistoWindow WindowAroundLevels(double low, double high);

// "0" for 0, else the value divided by 1000 until it is at most 1000, in "%.5g".
std::string ScaleLabel(double value);

struct TScaleTick {
    int X = 0;
    // Empty when the label is left out (every other one when labels grow to 4 characters).
    std::string Label;
};
// The ticks from 0 up to the window's end that fall right of the left edge of a panel that wide,
// at multiples of the step NiceAxisStep(range / divisor).
std::vector<TScaleTick> ScaleTicks(const THistoWindow& window, int width, double divisor);

// One bin per column inside the panel's frame: bins = panel width - 2, at most 100000 samples.
void SampleWindow(const TBWImage& plane, const THistoWindow& window, int bins, std::vector<int32_t>& counts);

// 48 horizontal bands from top down, each one step darker (step: the components that darken, one
// unit each), a black line on the left and top edges, and a line at x + 1 for every tick.
void DrawPanelBackground(TBitmap& panel, uint32_t top, uint32_t step, const std::vector<TScaleTick>& ticks,
                         uint32_t tickColour);
// A vertical bar of that height up from the row below base (rows counted from the top).
void DrawBar(TBitmap& panel, int x, int base, int height, uint32_t colour);

// The left-button drag of a panel: undecided until the pointer has gone more than 2 pixels
// further one way than the other, then a pan (horizontal) or a zoom (vertical) of the window
// saved at the press, the zoomed range held within 64 .. 3e14.
class THistoDrag {
public:
    void Press(int x, int y, const THistoWindow& window);
    void Release() { active_ = false; }
    bool Active() const { return active_; }
    // True when the window changed.
    bool Move(int x, int y, int width, int height, THistoWindow& window);
    const THistoWindow& Saved() const { return saved_; }
    bool Panning() const { return mode_ == TMode::Pan; }

private:
    enum class TMode { Undecided, Pan, Zoom };
    bool active_ = false;
    TMode mode_ = TMode::Undecided;
    int x0_ = 0, y0_ = 0;
    THistoWindow saved_;
};
