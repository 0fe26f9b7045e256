#pragma once
// The 3-D view's rules without the window: its status text, turns and moves by keys, drags and
// the frame names of a saved turn. Angles in radians unless named in degrees.
#include <string>

// "Angle  =  12.5 °   X = 10  Y = 20" (the angle in tenths, less 3600 from a full turn on).
std::string Status3dText(double theta, int centreX, int centreY);
// Theta turned by a step in degrees and brought into 0..2 pi.
double TurnedAngle(double theta, double stepDegrees);
// Up (forwards) or Down (backwards) from the centre along the view direction; with Shift by the
// picture's eighth.
void MoveAlongView(double theta, bool forwards, bool shift, int pictureWidth, int pictureHeight, int& centreX,
                   int& centreY);
// A rotate drag: the saved angle plus 5 degrees per 4 screen pixels to the left (not wrapped).
double RotateDragAngle(double savedTheta, int startX, int currentX);
// A pan drag: the start centre moved by the mouse's way turned by theta.
void PanDragCentre(double theta, int startCentreX, int startCentreY, int startX, int startY, int currentX,
                   int currentY, int& centreX, int& centreY);
// The name of frame i of a turn: the extension of name replaced by the three-digit number and
// ".bmp" ("turn.bmp" gives "turn000.bmp").
std::string SequenceFrameName(const std::string& name, int frame);
// The frames of a turn by that step in degrees: until the turn reaches 2 pi less a quarter step.
int SequenceFrameCount(double stepDegrees);
// The picture's size in a client area: 10 pixels less each way (and less the bottom panel in
// height), between 4 and 1024.
void PictureSize(int clientWidth, int clientHeight, int panelHeight, int& width, int& height);
