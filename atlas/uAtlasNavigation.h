#pragma once
// The user side of the star atlas without widgets: steps of the buttons, keys and wheel, the
// mouse's pan and zoom drags, the object under the mouse, the chart date steps and the reference
// stars that a chart gives to the identification of image stars.
#include <optional>

class TChartView;
class TStarList;
struct TSkyItem;

// The step factor while a key is handled: 1.6 with Shift, halved with Ctrl.
double KeyStepFactor(bool shift, bool ctrl);
// The wheel always steps as with Shift, and as with Shift and Ctrl when either is held.
double WheelStepFactor(bool shift, bool ctrl);
// The field after a zoom drag from pressY to y (pixels, downwards enlarges).
double ZoomDragField(double field, int pressY, int y);
// A click on a time step button at x: the step in days, 0 within 3 pixels of its middle.
double TimeStepDays(int x, int buttonWidth, int minutes);
// The remembered chart date: 0 (the current time at the next start) within an hour of now.
double StoredChartDate(double epoch, double now);

// Navigation of one chart; every move ends in the view's SetView.
class TChartNavigator {
public:
    explicit TChartNavigator(TChartView& view) : view_(view) {}

    void Up() { Pan(0, 1); }
    void Down() { Pan(0, -1); }
    void Left() { Pan(1, 0); }
    void Right() { Pan(-1, 0); }
    void ZoomIn();
    void ZoomOut();
    // Ten degrees times the step; clockwise subtracts.
    void Rotate(bool clockwise);
    // False when the step is already at its end (-2..4); the chart wants rendering otherwise.
    bool StepBrightness(bool up);

    // The mouse: the press (zoom drags with the middle button), moves and the release. A press
    // that moved 3 pixels or more from its point in either axis is a drag, not a click.
    void Press(bool zoomDrag, int x, int y);
    bool Dragging() const { return dragging_; }
    // Moves the view while dragging; true when it changed.
    bool Move(int x, int y);
    // A release at (x, y) ends a click: the press has not become a drag.
    bool IsClick(int x, int y) const;
    // Ends the drag; a right click re-centres the chart on (x, y).
    void Release(bool rightButton, int x, int y);
    int PressX() const { return pressX_; }
    int PressY() const { return pressY_; }

    double Step = 1.0;

private:
    void Pan(int ra, int dec);

    TChartView& view_;
    bool dragging_ = false;
    bool zoomDrag_ = false;
    bool dragged_ = false;
    int pressX_ = 0, pressY_ = 0;
    double pressRA_ = 0, pressDec_ = 0, pressField_ = 0;
};

// The hit under the chart pixel (within 3 pixels, the nearest, later hits winning ties); deep-sky
// hits count only with showAllDeepsky.
std::optional<TSkyItem> FindObjectAt(const TChartView& view, int x, int y, bool showAllDeepsky);
// The projected stars of the chart as reference stars: positions in arc-seconds of the tangent
// plane about the chart centre, flagged with known coordinates and magnitude.
void CopyReferenceStars(const TChartView& view, TStarList& list);
