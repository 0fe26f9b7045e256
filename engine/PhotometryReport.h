#pragma once
// The batch-photometry report that a calibration run writes and the light-curve window reads:
//   # Images = <n>  <first> ... <last>
//   # TimeStart = <iso>  TimeEnd = <iso>
//   # SGB = <R1/2> <R2> <R3/2>
//   # Julian Date    Object ADU     Reference stars ADU
// then one row per image. The star list holds the stars of image i in block i (StarsPerImage
// stars; the first is the object and carries the image's Julian date).
#include <string>
#include <vector>

class TStarList;

// "0000000.00000" of the block's Julian date (0 for 2451545.0), then " %13.1f" of each star's
// Adu, negative fluxes written as 0.
std::string FormatPhotometryRow(const TStarList& stars, int image);
// A list without blocks (StarsPerImage 0 or no stars) reports 0 images.
std::vector<std::string> BuildPhotometryReport(const TStarList& stars, const std::string& firstImage,
                                               const std::string& lastImage);
