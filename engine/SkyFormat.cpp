#include "engine/SkyFormat.h"

#include "core/ImaFitsHeader.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"

#include <cmath>

namespace {

TSexagesimalParts SplitUnits(double value, int decimals) {
    TSexagesimalParts p;
    p.Units = static_cast<long long>(std::trunc(value));
    const double rest = value - static_cast<double>(p.Units);
    p.Minutes = static_cast<long long>(std::trunc(60 * rest));
    const double seconds = 3600 * rest - 60 * static_cast<double>(p.Minutes);
    p.Seconds = static_cast<long long>(std::trunc(seconds));
    p.Fraction = static_cast<long long>(std::trunc((seconds - static_cast<double>(p.Seconds)) * std::pow(10, decimals)));
    return p;
}

std::string Two(long long v) { return FormatIntZeroPadded(v, 2); }

std::string DecSign(double decDegrees) { return decDegrees >= 0 ? "+" : "-"; }

// Whole parts exist only for these (a larger value overflows them); any other value shows as a
// missing coordinate.
bool Convertible(double degrees) { return std::isfinite(degrees) && std::fabs(degrees) <= 1e9; }

double RaHours(double raDegrees, double offsetSeconds) {
    const double hours = raDegrees / 15 + offsetSeconds / 3600;
    return hours >= 24 ? hours - 24 : hours;
}

std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}
} // namespace

TSexagesimalParts RaParts(double raDegrees, double offsetSeconds, int decimals) {
    if (!Convertible(raDegrees)) return {};
    return SplitUnits(RaHours(raDegrees, offsetSeconds), decimals);
}

TSexagesimalParts DecParts(double decDegrees, double offsetArcSeconds, int decimals) {
    if (!Convertible(decDegrees)) return {};
    return SplitUnits(std::fabs(decDegrees) + offsetArcSeconds / 3600, decimals);
}

std::string FormatDegrees(double degrees) { return PadRight(FormatFixed(degrees, 6), 9); }

std::string FormatSignedDegrees(double degrees) {
    const std::string text = PadRight(FormatFixed(degrees, 6), 10);
    return degrees > 0 ? "+" + text : text;
}

std::string FormatRaHms3(double raDegrees) {
    if (!Convertible(raDegrees)) return {};
    const TSexagesimalParts p = RaParts(raDegrees, 0.0005, 3);
    return Two(p.Units) + ' ' + Two(p.Minutes) + ' ' + Two(p.Seconds) + '.' + FormatIntZeroPadded(p.Fraction, 3);
}

std::string FormatRaHms1(double raDegrees) {
    if (!Convertible(raDegrees)) return {};
    const TSexagesimalParts p = RaParts(raDegrees, 0.05, 1);
    return Two(p.Units) + ' ' + Two(p.Minutes) + ' ' + Two(p.Seconds) + '.' + FormatIntZeroPadded(p.Fraction, 1);
}

std::string FormatRaHm1(double raDegrees) {
    if (!Convertible(raDegrees)) return {};
    const double hours = RaHours(raDegrees, 3);
    const auto h = static_cast<long long>(std::trunc(hours));
    const double minutes = 60 * (hours - static_cast<double>(h));
    const auto m = static_cast<long long>(std::trunc(minutes));
    const auto tenths = static_cast<long long>(std::trunc((minutes - static_cast<double>(m)) * 10));
    return Two(h) + ' ' + Two(m) + '.' + FormatIntZeroPadded(tenths, 1);
}

std::string FormatDecDms2(double decDegrees) {
    if (!Convertible(decDegrees)) return {};
    const TSexagesimalParts p = DecParts(decDegrees, 0.005, 2);
    return DecSign(decDegrees) + Two(p.Units) + ' ' + Two(p.Minutes) + ' ' + Two(p.Seconds) + '.' +
           FormatIntZeroPadded(p.Fraction, 2);
}

std::string FormatDecDms0(double decDegrees) {
    if (!Convertible(decDegrees)) return {};
    const TSexagesimalParts p = DecParts(decDegrees, 0.5, 0);
    return DecSign(decDegrees) + Two(p.Units) + ' ' + Two(p.Minutes) + ' ' + Two(p.Seconds);
}

std::string FormatDecDm0(double decDegrees) {
    if (!Convertible(decDegrees)) return {};
    const TSexagesimalParts p = DecParts(decDegrees, 30, 0);
    return DecSign(decDegrees) + Two(p.Units) + ' ' + Two(p.Minutes);
}

std::string FormatArcMinSec(double radians) {
    const int64_t hundredths = SafeRound(radians / kDegree * 360000);
    return FormatInt(hundredths / 6000) + "' " + FormatGeneral(static_cast<double>(hundredths % 6000) / 100, 6) + '"';
}

std::string FormatJulianDateIso(double jd) {
    if (jd == 0 || jd == kJ2000) return "?";
    return FormatFitsDate(JulianDateToDateTime(jd));
}
