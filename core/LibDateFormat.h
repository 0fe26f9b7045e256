#pragma once
// Calendar dates written with the date-format letters of the program's settings ("yy/mm/dd
// hh:nn:ss"): d dd m mm yy yyyy h hh n nn s ss z zzz, any case; an m or mm after an h or hh means
// minutes; every other character is written as it stands.
#include <string>
#include <string_view>

// The date and time of a Julian date in that format; empty for a date outside the years 1..9999.
std::string FormatJulianDate(std::string_view format, double julianDate);
