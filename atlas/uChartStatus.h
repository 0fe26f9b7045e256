#pragma once
// The texts of the star atlas' status line: a sky position, the view (centre or mouse position,
// field, flip, rotation) and the object under the mouse.
#include <string>

struct TSkyItem;

// " RA DEC  =  " and the position, sexagesimal when hms, else two decimal degree columns.
std::string ChartRaDecText(double ra, double dec, bool hms);

struct TChartViewState {
    double RA = 0, Dec = 0; // degrees
    double Field = 1;       // height of the chart in degrees
    int Width = 1, Height = 1;
    bool Flipped = false;
    bool Rotated = false;
    double Rotation = 0; // radians
};
std::string ChartViewStatusText(const TChartViewState& view, bool hms);

// The visible name of an object kind (0..11), translated; "?" outside.
std::string SkyKindName(int kind);
std::string ChartObjectStatusText(const TSkyItem& item, bool hms);
