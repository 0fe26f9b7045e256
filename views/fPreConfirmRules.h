#pragma once
// The rules of the calibration review window, apart from its widgets: the value labels, the
// marker and centroid box, the brightness steps, keys and wheel, and the star position that an
// accepted image gives.
#include "engine/PreprocessHost.h"

#include <string>

class TQImage;

// "dx, dy = %4.2f  %4.2f" of the negated shift, "-" for none, "ERROR !" for a failed alignment.
std::string ReviewShiftText(double dx, double dy);
// "OK " or "- " (failed alignment), then the dark and flat-dark scales when either is nonzero;
// a rejected image reads "Skip (Reject bad images)".
std::string ReviewStatusText(bool alignmentFailed, bool rejected, double darkScale, double flatDarkScale);
// The file name shortened to 32 characters.
std::string ReviewFileText(const std::string& fileName);
std::string CentroidText(int size);

// The centroid box size after ButC1 (larger) or ButC2: steps of 2, of 10 from 99 on, kept in 1..999.
int StepCentroidSize(int size, bool larger);

// What a key or the wheel does in the review window.
enum class TReviewAction {
    None,
    Accept,
    Skip,
    LowDown,
    HighDown,
    LowUp,
    HighUp,
    MarkerLeft,
    MarkerRight,
    MarkerUp,
    MarkerDown,
    ZoomIn,
    ZoomOut,
};

// Keys by their Qt key code; keypad tells a numeric-pad key.
TReviewAction ReviewKeyAction(int key, bool shift, bool keypad);
// The wheel turned away from the user acts as Page Up, towards as Page Down; the middle button
// counts as Shift.
TReviewAction ReviewWheelAction(bool awayFromUser, bool shift, bool middleButton);

// The state the window keeps from image to image.
class TPreConfirmRules {
public:
    int Answer = raWaiting;
    int MarkerX = 50;
    int MarkerY = -1;
    int CentroidSize = 1;
    int LowSteps = 0;
    int HighSteps = 0;

    void Reset();
    // A marker outside the image moves to (width div 2, height - 20).
    void PlaceMarker(int width, int height);
    // Applies a brightness or marker action; false for the others.
    bool Apply(TReviewAction action);
    // The accepted star: the marker itself for a box of 1, else the centroid of the box about it
    // above the local background (boxes up to 21) or the image's background.
    void AcceptedStar(const TQImage& image, float& x, float& y) const;
    // Half the side of the marker square on screen for the panel's scale (48 = 1:1).
    int MarkerHalfSide(int scale48) const;
};
