#include "core/LibNumText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits and decimal exponent of |value| rounded to `precision` significant digits:
// value = 0.d1d2d3... x 10^exponent, trailing zeros of the digits removed.
void DecimalDigits(double value, int precision, std::string& digits, int& exponent) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                 precision - 1);
    const std::string_view s(buf, r.ptr - buf);
    const size_t e = s.find('e');
    digits.clear();
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exp10 = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
    exponent = exp10 + 1;
}

} // namespace

std::string FormatGeneral(double value, int precision) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    precision = std::clamp(precision, 1, 17);
    if (value == 0) return "0";
    std::string digits;
    int exponent = 0;
    DecimalDigits(value, precision, digits, exponent);
    std::string out = value < 0 ? "-" : "";
    const int n = static_cast<int>(digits.size());
    if (exponent > precision || exponent < -3) {
        out += digits[0];
        if (n > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exponent - 1);
        return out;
    }
    if (exponent <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent), '0');
        out += digits;
    } else if (n <= exponent) {
        out += digits;
        out.append(static_cast<size_t>(exponent - n), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(exponent));
        out += '.';
        out.append(digits, static_cast<size_t>(exponent), std::string::npos);
    }
    return out;
}

std::string FormatFixed(double value, int decimals) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    decimals = std::clamp(decimals, 0, 18);
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string out(buf, r.ptr);
    // "-0.00" reads as a sign that the value does not have.
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string FormatFixedWidth(double value, int decimals, int width) {
    std::string out = FormatFixed(value, decimals);
    const size_t columns = static_cast<size_t>(width < 0 ? -static_cast<int64_t>(width) : width);
    if (out.size() < columns) {
        if (width < 0)
            out.append(columns - out.size(), ' ');
        else
            out.insert(0, columns - out.size(), ' ');
    }
    return out;
}

std::string FormatExponent(double value, int precision, int digits) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 4);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
    const std::string_view s(buf, r.ptr - buf);
    const size_t e = s.find('e');
    std::string out(s.substr(0, e));
    const char sign = s[e + 1];
    std::string exp(s.substr(e + 2));
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    if (static_cast<int>(exp.size()) < digits) exp.insert(0, static_cast<size_t>(digits) - exp.size(), '0');
    out += 'E';
    out += sign == '-' ? '-' : '+';
    out += exp;
    return out;
}

std::string FormatInt(int64_t value) { return std::to_string(value); }

std::string FormatIntRight(int64_t value, int width) {
    std::string out = FormatInt(value);
    if (static_cast<int>(out.size()) < width) out.insert(0, static_cast<size_t>(width) - out.size(), ' ');
    return out;
}

std::string FormatIntZeroPadded(int64_t value, int width) {
    std::string digits = value < 0 ? FormatInt(value).substr(1) : FormatInt(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::string PadLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string FormatFitsInt(int64_t value) { return FormatIntRight(value, 20); }

std::string FormatFitsReal(double x) {
    constexpr size_t kWidth = 20;
    if (x == 0) return std::string(kWidth - 3, ' ') + "0.0";
    const double a = std::fabs(x);
    std::string out;
    if (a < 0.001 || a >= 1e9 || !std::isfinite(x)) {
        out = FormatExponent(x, 13, 3);
    } else {
        out = FormatGeneral(x, 13);
        if (out.find_first_of(".E") != std::string::npos) {
            if (x >= 0) out.insert(0, 1, ' ');
            if (out.size() < kWidth) out.append(kWidth - out.size(), '0');
            return out;
        }
        out += ".0";
    }
    if (out.size() < kWidth) out.insert(0, kWidth - out.size(), ' ');
    return out;
}

std::string FormatSexagesimal(double degrees) {
    const char* sign = degrees >= 0 ? "+" : "-";
    if (!std::isfinite(degrees)) return std::string(sign) + "00 00 00.000";
    // Far beyond any angle, but keeps the integer conversions defined.
    const double a = std::min(std::fabs(degrees), 1e12) + 0.0005 / 3600;
    const double d = std::trunc(a);
    const double f = a - d;
    const double m = std::trunc(f * 60);
    const double s = std::trunc(f * 3600 - 60 * m);
    const double ms = std::trunc(f * 3600000 - 60000 * m - 1000 * s);
    return sign + FormatIntZeroPadded(static_cast<int64_t>(d), 2) + ' ' +
           FormatIntZeroPadded(static_cast<int64_t>(m), 2) + ' ' + FormatIntZeroPadded(static_cast<int64_t>(s), 2) +
           '.' + FormatIntZeroPadded(static_cast<int64_t>(ms), 3);
}

bool TryParseDouble(std::string_view text, double& out) {
    std::string_view s = TrimBlanks(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool TryParseInt(std::string_view text, int64_t& out) {
    std::string_view s = TrimBlanks(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    int64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

bool TryParseInt(std::string_view text, int32_t& out) {
    int64_t v = 0;
    if (!TryParseInt(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool TryParseDoublePrefix(std::string_view text, double& out) {
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (TryParseDouble(s, out)) return true;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars reads the longest leading number; a sign of its own after ours is not one.
    if (s.empty() || s.front() == '+' || s.front() == '-') return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    out = negative ? -v : v;
    return true;
}

double ParseDoubleOr(std::string_view text, double fallback) {
    double v = fallback;
    return TryParseDouble(text, v) ? v : fallback;
}

int64_t ParseIntOr(std::string_view text, int64_t fallback) {
    int64_t v = fallback;
    return TryParseInt(text, v) ? v : fallback;
}
