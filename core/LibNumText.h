#pragma once
// Numbers as text, always with "." as the decimal separator whatever the locale.
// Every number the program writes or parses goes through these.
#include <cstdint>
#include <string>
#include <string_view>

// General form, 15 significant digits: fixed while the number has at most `precision` digits
// before the point and is at least 1e-4 in magnitude, else "1.5E-7" / "1E15" (no "+", no zero
// padding in the exponent). NaN gives "NAN", infinities "INF" and "-INF".
std::string FormatGeneral(double value, int precision = 15);
// Fixed form with exactly `decimals` decimals (0 to 18), correctly rounded.
std::string FormatFixed(double value, int decimals);
// Scientific form with `precision` significant digits and an exponent of at least `digits`
// digits with its sign: FormatExponent(1e10, 13, 3) is "1.000000000000E+010".
std::string FormatExponent(double value, int precision, int digits);
std::string FormatInt(int64_t value);

// Whole text (blanks around allowed) as a number with "." decimals and an optional exponent
// with E or e; a leading "+" is accepted. False, and out unchanged, for anything else,
// including infinities, NaN and numbers beyond the double range.
bool TryParseDouble(std::string_view text, double& out);
bool TryParseInt(std::string_view text, int64_t& out);
bool TryParseInt(std::string_view text, int32_t& out);
// The number, or fallback when the text is not one.
double ParseDoubleOr(std::string_view text, double fallback);
int64_t ParseIntOr(std::string_view text, int64_t fallback);
