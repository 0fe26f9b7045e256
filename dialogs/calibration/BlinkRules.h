#pragma once
// The arithmetic of the blink windows: timer interval, screen offset of a shifted image, caption,
// manual shift keys and the rounding of measured shifts.
#include <string>

// Interval of the blink timer at speed-slider position 0..20: 650 ms down to 50 ms.
int BlinkInterval(int speed);

// Screen offset of an image drawn shifted by (dx, dy) image pixels at a zoom of zoom48 48ths;
// image rows run upwards, screen rows downwards.
struct TBlinkOffset {
    int X = 0;
    int Y = 0;
};
TBlinkOffset BlinkOffset(int zoom48, int dx, int dy);

// "dx=%d  dy=%d" for a shift, empty for none (the caller then shows the translated "Blink").
std::string BlinkShiftCaption(int dx, int dy);

// The arrow keys of the two-image window move the shift: left dx - 1, right dx + 1, up dy + 1,
// down dy - 1. False for any other key.
bool StepBlinkShift(int key, int& dx, int& dy);

// A measured shift as whole pixels.
int RoundedShift(double shift);

// What a blink window kind remembers between uses for the run.
struct TBlinkMemory {
    int Left = -1;
    int Top = -1;
    int Speed = 10;
    bool Negative = false;
    bool HasPosition() const { return Left >= 0 || Top >= 0; }
};
