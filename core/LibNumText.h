#pragma once
// Numbers as text, always with "." as the decimal separator whatever the locale.
// Every number the program writes or parses goes through these.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// General form, 15 significant digits: fixed while the number has at most `precision` digits
// before the point and is at least 1e-4 in magnitude, else "1.5E-7" / "1E15" (no "+", no zero
// padding in the exponent). NaN gives "NAN", infinities "INF" and "-INF".
std::string FormatGeneral(double value, int precision = 15);
// Fixed form with exactly `decimals` decimals (0 to 18), correctly rounded.
std::string FormatFixed(double value, int decimals);
// FormatFixed padded with blanks to `width` columns: on the left, or on the right for a negative
// width ("%6.2f", "%-6.2f").
std::string FormatFixedWidth(double value, int decimals, int width);
// Scientific form with `precision` significant digits and an exponent of at least `digits`
// digits with its sign: FormatExponent(1e10, 13, 3) is "1.000000000000E+010".
std::string FormatExponent(double value, int precision, int digits);
std::string FormatInt(int64_t value);
// Integer right-justified in `width` columns, or zero-padded to `width` digits ("%20d", "%.2d").
std::string FormatIntRight(int64_t value, int width);
std::string FormatIntZeroPadded(int64_t value, int width);
// A formatted number right-justified: spaces in front up to `width` characters.
std::string PadLeft(std::string text, std::size_t width);

// Header card values, 20 columns wide. Reals: "%20.13e"-like with a three-digit exponent below
// 0.001 or from 1e9 on in magnitude, else the 13-digit general form padded with trailing zeros
// (" 1.50000000000000000", "                 1.0", "                 0.0").
std::string FormatFitsInt(int64_t value);
std::string FormatFitsReal(double x);
// Signed degrees, minutes, seconds and thousandths: "+45 30 00.000", "-123 04 05.600".
std::string FormatSexagesimal(double degrees);

// Whole text (blanks around allowed) as a number with "." decimals and an optional exponent
// with E or e; a leading "+" is accepted. False, and out unchanged, for anything else,
// including infinities, NaN and numbers beyond the double range.
bool TryParseDouble(std::string_view text, double& out);
bool TryParseInt(std::string_view text, int64_t& out);
bool TryParseInt(std::string_view text, int32_t& out);
// Leading blanks skipped, then the whole rest as a number, or failing that its longest leading
// part that reads as one ("12.5 / note" gives 12.5). False, out unchanged, when nothing reads.
bool TryParseDoublePrefix(std::string_view text, double& out);
// The number, or fallback when the text is not one.
double ParseDoubleOr(std::string_view text, double fallback);
int64_t ParseIntOr(std::string_view text, int64_t fallback);
