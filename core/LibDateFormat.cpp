#include "core/LibDateFormat.h"

#include "core/LibNumText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace {

struct TCalendarTime {
    int64_t Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// Days since 1970-01-01 to the proleptic Gregorian calendar.
void CivilFromDays(int64_t days, TCalendarTime& out) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    out.Day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    out.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.Year = yearOfEra + era * 400 + (out.Month <= 2 ? 1 : 0);
}

// The run of the same letter (any case) starting at i.
size_t RunLength(std::string_view format, size_t i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    size_t n = 1;
    while (i + n < format.size() && std::tolower(static_cast<unsigned char>(format[i + n])) == c) ++n;
    return n;
}

std::string Padded(int64_t value, int width) { return width > 1 ? FormatIntZeroPadded(value, width) : FormatInt(value); }

} // namespace

std::string FormatJulianDate(std::string_view format, double julianDate) {
    // Whole milliseconds from 1970-01-01 00:00 UT (JD 2440587.5).
    const double ms = std::nearbyint((julianDate - 2440587.5) * 86400000.0);
    constexpr double kYear1 = -62135596800000.0;  // 0001-01-01
    constexpr double kYear10000 = 253402300800000.0;
    if (!(ms >= kYear1 && ms < kYear10000)) return {};
    const auto total = static_cast<int64_t>(ms);
    int64_t days = total / 86400000;
    int64_t rest = total % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    TCalendarTime t;
    CivilFromDays(days, t);
    t.Hour = static_cast<int>(rest / 3600000);
    t.Minute = static_cast<int>(rest / 60000 % 60);
    t.Second = static_cast<int>(rest / 1000 % 60);
    t.Millisecond = static_cast<int>(rest % 1000);

    std::string out;
    bool afterHour = false;
    for (size_t i = 0; i < format.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
        const size_t run = RunLength(format, i);
        size_t used = 1;
        // One letter gives the number as it is, two give it two digits wide.
        const auto number = [&](int64_t value) {
            used = std::min<size_t>(run, 2);
            out += Padded(value, static_cast<int>(used));
        };
        const bool minutes = afterHour;
        afterHour = c == 'h';
        switch (c) {
        case 'd': number(t.Day); break;
        case 'm': number(minutes ? t.Minute : t.Month); break;
        case 'h': number(t.Hour); break;
        case 'n': number(t.Minute); break;
        case 's': number(t.Second); break;
        case 'y':
            used = run >= 4 ? 4 : run;
            out += used == 4 ? Padded(t.Year, 4) : Padded(t.Year % 100, 2);
            break;
        case 'z':
            used = run >= 3 ? 3 : 1;
            out += Padded(t.Millisecond, static_cast<int>(used));
            break;
        default: afterHour = minutes; out += format[i]; break;
        }
        i += used;
    }
    return out;
}
