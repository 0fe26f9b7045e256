#pragma once
// Tolerant readers of numbers, angles, coordinates and dates typed by users or held by files,
// and small text, path and file-list helpers. Text is UTF-8; nothing here throws on bad input.
#include <string>
#include <string_view>
#include <vector>

// Numbers of a text, at most maxCount, into values (resized to maxCount, unread entries 0).
// "," and "." both mark decimals; with minusIsSeparator a "-" only separates. With keepNegativeZero
// a "-0" token is stored as -1e-18 so that its sign survives ("-00 30" is minus half a degree).
int SplitNumbers(std::string_view text, int maxCount, std::vector<double>& values, bool minusIsSeparator,
                 bool keepNegativeZero);
// "d m s", "d m" or "d" to signed degrees; false (and 0) when the text holds no number.
bool DmsToDegrees(std::string_view text, double& degrees);
// Right ascension (hours, or degrees when the text holds "°") and declination, both to degrees.
bool ParseRaDec(std::string_view text, double& ra, double& dec);
// ISO "yyyy-mm-ddThh:mm:ss" in dateText, or a day/month/year date with the time in timeText.
bool ParseDateTimeJD(std::string_view dateText, std::string_view timeText, double& julianDate);
// From the 1-based position fromPosition on; the user's decimal separator is accepted too,
// trailing text is ignored, an unreadable text gives 0.
double StrToFloatLocale(std::string_view text, int fromPosition = 1);
// Decimal, or hexadecimal after "#" (colours); fallback when it does not read.
int StrToIntHash(std::string_view text, int fallback);
inline char DecimalSeparatorChar() { return '.'; }
// Large values with a unit letter: 2500000 gives "2.5M" (then G, T, P).
std::string FormatValue(double x);

// Files (not folders) of folder whose names match mask ("*" and "?", any case; "x.*" also
// matches "x"), sorted by name; the name alone when namesOnly, else folder + "/" + name.
void ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list, bool namesOnly);
bool MatchesFileMask(std::string_view name, std::string_view mask);
// The path with a trailing "/" (an empty path stays empty).
std::string IncludeBackslash(const std::string& path);
// n characters or fewer become the first n/2, "..." and the last n/2 characters.
std::string ShortenText(const std::string& text, int n);
std::string StripAmpersand(std::string_view text);
// 1-based position of the last ch, 0 when absent.
int LastCharPos(char ch, std::string_view text);
int CountChar(char ch, std::string_view text);
// Printable ASCII except "%" stays; other code points up to 255 become %XX, higher ones %uXXXX
// (two UTF-16 halves above U+FFFF). Decoding gives back the same UTF-8; bad digits give "?".
std::string PercentEncode(std::string_view text);
std::string PercentDecode(std::string_view text);

// ASCII-only case and blank handling, as card keys and masks need it.
std::string UpperCaseAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);
std::string_view TrimText(std::string_view text);
std::string_view TrimRightText(std::string_view text);
// Control characters (below 32, and 127) removed.
std::string RemoveControlChars(std::string_view text);
// Bytes of an 8-bit text file: kept when they are valid UTF-8, else read as Latin-1.
std::string TextFromSystemCodePage(std::string_view bytes);
bool IsValidUtf8(std::string_view text);
// At most maxBytes bytes of text, never ending inside a UTF-8 sequence.
std::string_view Utf8Prefix(std::string_view text, size_t maxBytes);
// UTF-8 as UTF-16; a byte that starts no valid sequence stands for its Latin-1 character.
std::u16string Utf16FromUtf8(std::string_view text);
// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);
