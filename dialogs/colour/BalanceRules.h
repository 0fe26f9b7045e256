#pragma once
// The colour balance dialog's arithmetic without widgets: contrast and brightness tracks to gain
// and offset, their edit texts, one channel applied from its backup plane, the display tracks
// to levels with their coupling and wheel steps, and the panel of the three stacked histograms.
#include "dialogs/colour/ColourHistogram.h"

#include <cstdint>
#include <string>
#include <vector>

class TBitmap;
class TBWImage;

// The contrast and brightness tracks: 0 .. 1000, neutral 500.
inline constexpr int kBalanceNeutral = 500;
// The display tracks: -900 .. 0, defaults giving the display levels of the dialog's start.
inline constexpr int kVisuMaxDefault = -600, kVisuMinDefault = -300;

// value / 5 - 100, with "+" when not negative.
std::string BalanceEditText(int track);
// An integer text typed into an edit gives its track number * 5 + 500 (within 0 .. 1000); false
// for any other text.
bool BalanceTrackOfText(const std::string& text, int& track);

// tan(1 + 44 t degrees), x = (contrast - 500) / 500, t = (x + 3x^3) / 4 + 1: tan 1 .. 1 .. tan 89.
double BalanceGain(int contrast);
// (high - low) (y + y^3) / 2, y = (brightness - 500) / 500.
double BalanceOffset(int brightness, double low, double high);
// plane := (backup - low) gain + low + offset; outside the selection the backup's values. With
// fillBackup the backup (of the plane's size) first takes the plane's values, in the same pass.
void ApplyBalanceChannel(TBWImage& plane, TBWImage& backup, bool fillBackup, double gain, double low, double offset);

// The level of a display track between low0 - e (-900) and high0 + e (0), e = 2 (high0 - low0):
// -300 gives low0 and -600 high0.
double DisplayTrackLevel(int track, double low0, double high0);
// The user moved one track: the maximum track raises the minimum one to at least its value, the
// minimum track lowers the maximum one to at most its value.
void CoupleDisplayTracks(bool maxMoved, int& maxTrack, int& minTrack);
// A wheel turn (notches > 0 up): the maximum track -10 per notch up, or with the middle button
// held the minimum track +10 per notch up; 2 instead of 10 with Ctrl. Not coupled.
void WheelDisplayTracks(int notches, bool middle, bool ctrl, int& maxTrack, int& minTrack);

// The histogram panel: grey bands, the scale, and for every column the red bar up from a third of
// the height, green from two thirds and blue from the bottom; counts per column, red green blue.
// Labels go at (x - 4, 6).
std::vector<TScaleTick> BalanceScale(const THistoWindow& window, int width);
void DrawBalanceBackground(TBitmap& panel, const std::vector<TScaleTick>& ticks);
void DrawBalanceBars(TBitmap& panel, const std::vector<int32_t> (&counts)[3], int64_t pixelCount);
