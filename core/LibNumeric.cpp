#include "core/LibNumeric.h"

#include <chrono>
#include <ctime>

double LinearMap(double x0, double x1, double x, double y0, double y1) {
    double lo = x0, hi = x1;
    SortDoublePair(lo, hi);
    if (hi == lo) return x <= lo ? y0 : y1;
    const double t = (DoubleClamp(x, lo, hi) - lo) / (hi - lo);
    return y0 * (1 - t) + y1 * t;
}

double ExpMap(double x0, double x1, double x, double y0, double y1, double k) {
    const double g = LinearMap(x0, x1, x, 0, k);
    return LinearMap(1, std::exp(k), std::exp(g), y0, y1);
}

double LogMap(double x0, double x1, double x, double y0, double y1, double k) {
    const double u = LinearMap(x0, x1, x, 1, std::exp(k));
    return LinearMap(0, k, std::log(u), y0, y1);
}

int64_t SafeRound(double x) { return static_cast<int64_t>(RoundHalfEven(DoubleClamp(x, -2e9, 2e9))); }

int64_t RoundClamp(double x, double lo, double hi) { return static_cast<int64_t>(RoundHalfEven(DoubleClamp(x, lo, hi))); }

void RoundSingleVar(float& x) {
    if (std::fabs(x) < 1e9f) x = std::nearbyint(x);
}

float RoundSingle(float x) {
    RoundSingleVar(x);
    return x;
}

void RoundDoubleVar(double& x) {
    if (std::fabs(x) < 1e18) x = std::nearbyint(x);
}

double RoundDouble(double x) {
    RoundDoubleVar(x);
    return x;
}

double RoundToDigit(int d, double x) {
    static const double kPowers[21] = {1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                                       1e1,   1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10};
    d = IntClamp(d, -10, 10);
    double v = x * kPowers[10 - d];
    RoundDoubleVar(v);
    return v * kPowers[10 + d];
}

double IntDistance(int x1, int y1, int x2, int y2) {
    return std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
}

double DoubleDistance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

double PointDistance(const TPointD& p1, const TPointD& p2) { return DoubleDistance(p1.x, p1.y, p2.x, p2.y); }

void SinCosSingle(float angle, float& s, float& c) {
    s = std::sin(angle);
    c = std::cos(angle);
}

void SinCosDouble(double angle, double& s, double& c) {
    s = std::sin(angle);
    c = std::cos(angle);
}

namespace {
constexpr double kUnixEpochDateTime = 25569.0; // 1970-01-01 in days from 1899-12-30
} // namespace

double NowUTC() {
    using namespace std::chrono;
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return kUnixEpochDateTime + seconds / 86400.0;
}

double JulianDateNow() { return NowUTC() + kJulianOfDateTimeZero; }

double JulianDateToDateTime(double jd) { return jd - kJulianOfDateTimeZero; }

double DateTimeToJulianDate(double dateTime) { return dateTime + kJulianOfDateTimeZero; }

double UtcOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<double>(local.tm_gmtoff) / 86400.0;
}

double CalendarToJulianDate(int year, int month, double day) {
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    double b = 0;
    if (year > 1582 || (year == 1582 && day + 100.0 * month > 1014)) {
        const int a = year / 100;
        b = 2 - a + a / 4;
    }
    return std::trunc(30.6001 * (month + 1)) + std::trunc(365.25 * (year + 4716)) + day + b - 1524.5;
}

void JulianDateToCalendar(int& year, int& month, double& day, double jd) {
    jd = DoubleClamp(jd, -1e9, 1e12);
    int yearsBack = 0;
    while (jd < 0) {
        jd += 1461000.0;
        yearsBack += 4000;
    }
    const double z = std::floor(jd + 0.5);
    const double f = jd + 0.5 - z;
    double a = z;
    if (z >= 2299161) {
        const double alpha = std::floor((4 * z - 7468865) / 146097);
        a = z + 1 + alpha - std::floor(alpha / 4);
    }
    const double b = a + 1524;
    const double c = std::floor((b - 122.1) / 365.25);
    const double d = std::floor(365.25 * c);
    const double e = std::floor((b - d) / 30.6001);
    day = b - d - std::floor(30.6001 * e) + f;
    month = static_cast<int>(e <= 13 ? e - 1 : e - 13);
    year = static_cast<int>(month > 2 ? c - 4716 : c - 4715) - yearsBack;
}

double TimerMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool TimeReached(double now, double deadline) { return now + 0.5 > deadline || std::fabs(now - deadline) > 1.5e9; }

int32_t LcgRandom(int32_t n, uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    const int32_t r = static_cast<int32_t>((seed & 0x7FFFFFFFu) ^ (seed >> 16));
    if (n > 1) return r % n;
    if (n < 0) return r;
    return 0;
}

uint32_t RgbToBgr(uint32_t colour) {
    return (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | (colour >> 16 & 0xFFu);
}

uint32_t SubtractColors(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>(a >> shift & 0xFF), cb = static_cast<int>(b >> shift & 0xFF);
        out |= static_cast<uint32_t>(ca > cb ? ca - cb : 0) << shift;
    }
    return out;
}
