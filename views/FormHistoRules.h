#pragma once
// The histogram window's arithmetic without widgets: the axis, the bars and their colours, the
// readouts, the tracks against the display levels, the buttons' steps and the value marker.
#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

// 1, 2 or 5 times the power of ten of x, by the fraction of its logarithm (up to 0.33, 0.66).
double NiceAxisStep(double x);
// Thousands divided away above 1000 ("%.5g": 2000 is 2, 1500 is 1.5), "%3.1f" below 1, else "0".
std::string FormatAxisLabel(double v);
// The grid values of the view S..S+W: the multiples of NiceAxisStep(W/6) from the first one not
// below max(0, S) up to S+W; none for a view without a usable step.
std::vector<double> AxisGridValues(double start, double width);

// Bar height on the logarithmic count scale of a panel of that height for an image of that many
// pixels; with oneThird the height of one of three stacked bars.
int HistogramBarHeight(int64_t count, int64_t pixelCount, int panelHeight, bool oneThird);
// The bar colour 0x00RRGGBB: 140 for an absent channel (negative), else 180 + 60 * channel /
// total, at most 240.
uint32_t HistogramBarColor(int64_t red, int64_t green, int64_t blue, int64_t total);
// The histogram bin that column i of a picture wide width shows.
int HistogramColumnBin(int column, int pictureWidth, int binCount);

// "ADU = 12", "ADU 1234.5678" for 8 or 9 characters, the number alone when longer.
std::string FormatReadout(const std::string& label, double x);
// The bin of a value for the count readout, or -1 outside the bins.
int ReadoutBin(double value, double start, double width, int binCount);
// The value at panel column x: (x - 1) / (panel width - 2) * W + S, rounded.
double ReadoutValueAt(int x, int panelWidth, double start, double width);

// Level to track position 0..M.
int TrackPosition(double level, double start, double width, int trackMax);
// The tracks turned into levels. A lower track above the upper one is moved to it unless it has
// the focus, then the upper one to the lower one; a track that did not move keeps its level,
// and a changed type keeps both.
struct TTrackState {
    int Lower = 0;
    int Upper = 0;
    bool Visible = true;
    bool LowerFocused = false;
    bool UpperFocused = false;
    bool TypeChanged = false;
    bool UpperMoved = false;
    bool LowerMoved = false;
};
struct TTrackLevels {
    int Lower = 0;
    int Upper = 0;
    float Low = 0;
    float High = 0;
};
TTrackLevels ApplyTrackRule(const TTrackState& state, float low, float high, double start, double width, int trackMax);

// The view of a freshly shown window: W = 2 high, at least 1 (real data) or 255, at most the data
// maximum, and never below 1; S = low - W/8, not below 0.
struct THistoView {
    double Start = 0;
    double Width = 256;
};
THistoView StartingView(float low, float high, bool realData, double dataMaximum);
// The "BIT" button: W doubled or halved within 1..3e14, S one eighth of it below low.
THistoView BitStep(THistoView view, float low, bool up);
// A vertical drag by fy of the panel height zooms about the value one eighth into the view.
THistoView DragZoom(THistoView saved, double fy);
// "14 BIT", " 8 BIT", or "  0..1" for a width of about 1.
std::string BitLabel(double width);

// LUM: both levels move by (high - low)/150 + W/200, down for right.
void LuminanceStep(float& low, float& high, double width, bool right);
// CNT: the half range about the centre times 0.98 (right) or divided by it.
void ContrastStep(float& low, float& high, bool right);
// LOG/EXP: one step of the display type within -20..20 (right towards logarithmic); an
// equalised, Gaussian or curve type first goes back to the remembered type, or to -1.
void ExponentStep(int& type, int& remembered, bool right);
// The NEW RANGE arrows: 255, 1023, 4095, ... (v = 256k - 1 steps to 4(v + 1) - 1), else 4v or v/4.
double RangeStep(double v, bool up);

// Column of the value marker for a panel w columns wide, or -1 outside it.
int MarkerColumn(double value, double start, double width, int columns);
// Inverts the low seven bits of every second pixel of the column from the bottom (twice erases).
void XorMarkerColumn(TBitmap& picture, int column);
// One pixel at x, y counted from the bottom row; nothing outside the panel.
void PlotFromBottom(TBitmap& panel, int x, int y, uint32_t colour);
