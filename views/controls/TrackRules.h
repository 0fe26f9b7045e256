#pragma once
// The slider of the dialogs: its geometry along the track, value and range rules, mouse and keys,
// and its painting. Everything is in track coordinates (a vertical track exchanges x and y).
#include "views/controls/ControlRaster.h"

#include <cstdint>
#include <vector>

int TrackGrooveOffset(int cross);
int TrackValueToPixel(int length, int minValue, int maxValue, int value);
int TrackPixelToValue(int length, int minValue, int maxValue, int pixel);
// Mark positions along the track; empty when there are fewer than 2 intervals or they would lie
// closer than 2 pixels.
std::vector<int> TrackMarkPositions(int length, int minValue, int maxValue, int marks);

enum class TTrackKey { Left, Right, PageUp, Up, PageDown, Down };

class TTrackLogic {
public:
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Value() const { return value_; }
    int Increment() const { return increment_; }
    bool Grabbed() const { return grabbed_; }

    void SetMinValue(int v);
    void SetMaxValue(int v);
    void SetValue(int v);
    void SetIncrement(int v) { increment_ = v; }

    // The mouse at `pos` along a track of `length` pixels; true when the user changed the value
    // (OnChange is due). A press near the thumb grabs it instead.
    bool MouseDown(int pos, int length);
    bool MouseMove(int pos, int length);
    void MouseUp() { grabbed_ = false; }
    // A stepping key: the value is stepped and OnChange is always due.
    void Key(TTrackKey key);

private:
    int min_ = 0;
    int max_ = 10;
    int value_ = 5;
    int increment_ = 2;
    bool grabbed_ = false;
    int grabOffset_ = 0;
};

struct TTrackLook {
    uint32_t face = 0;      // button face
    uint32_t bar = 0;       // inside the groove
    uint32_t grayText = 0;  // marks
    bool focused = false;
    bool flipMarks = false;
    int marks = 0;
};
// Paints a horizontal track of raster size (length x cross).
void PaintTrack(TControlRaster& raster, const TTrackLogic& track, const TTrackLook& look);
// The same raster with x and y exchanged, for a vertical track.
TControlRaster TransposeRaster(const TControlRaster& raster);
