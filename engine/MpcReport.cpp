#include "engine/MpcReport.h"

#include "core/LibNumText.h"
#include "engine/SkyFormat.h"

#include <algorithm>
#include <cmath>

namespace {
// The text cut to width and padded with blanks on the right ("%-w.ws"), or on the left; the
// observatory code is cut too, so that the line keeps its 80 columns.
std::string Field(std::string_view text, std::size_t width, bool rightAligned = false) {
    const std::string s(text.substr(0, width));
    const std::string pad(width - s.size(), ' ');
    return rightAligned ? pad + s : s + pad;
}

std::string Two(long long v) { return FormatIntZeroPadded(v, 2); }
} // namespace

std::string FormatMpcLine(std::string_view designation, std::string_view note, std::string_view band, int year,
                          int month, double day, double raDegrees, double decDegrees, double magnitude,
                          std::string_view observatoryCode) {
    const double wholeDay = std::trunc(day);
    // A time exactly on a hundred-thousandth of a day (00:01:48 is 0.00125) comes out of the sum
    // of hours, minutes and seconds a rounding error below it; truncated bare it would lose its
    // last digit.
    const auto dayFraction = std::min(99999LL, static_cast<long long>(std::trunc(100000 * (day - wholeDay) + 1e-6)));
    const TSexagesimalParts ra = RaParts(raDegrees, 0.005, 2);
    const TSexagesimalParts dec = DecParts(decDegrees, 0.05, 1);
    const std::string magnitudeText =
        magnitude >= 50 ? std::string() : PadLeft(FormatFixed(magnitude, 1), 4) + ' ' + Field(band, 1);

    std::string line = Field(designation, 14) + Field(note, 1) + FormatIntZeroPadded(year, 4) + ' ' + Two(month) +
                       ' ' + Two(static_cast<long long>(wholeDay)) + '.' + FormatIntZeroPadded(dayFraction, 5) + ' ' +
                       Two(ra.Units) + ' ' + Two(ra.Minutes) + ' ' + Two(ra.Seconds) + '.' + Two(ra.Fraction);
    line += ' ';
    line += decDegrees >= 0 ? '+' : '-';
    line += Two(dec.Units) + ' ' + Two(dec.Minutes) + ' ' + Two(dec.Seconds) + '.' +
            FormatIntZeroPadded(dec.Fraction, 1) + std::string(10, ' ') + Field(magnitudeText, 6) + ' ' +
            Field(observatoryCode, 8, true);
    return line;
}

std::string& LastFoundDesignation() {
    static std::string designation;
    return designation;
}
