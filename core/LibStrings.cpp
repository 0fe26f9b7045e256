#include "core/LibStrings.h"

#include "core/LibNumText.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the valid UTF-8 sequence starting at text[i], 0 when the byte starts none.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    uint32_t min = 0;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    uint32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// The code point at text[i]; a byte that starts no valid sequence counts as its Latin-1 character.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const size_t n = Utf8SequenceLength(text, i);
    const auto b = static_cast<unsigned char>(text[i]);
    if (n <= 1) {
        ++i;
        return b;
    }
    uint32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    return cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::vector<std::string_view> CodePoints(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        NextCodePoint(text, i);
        out.push_back(text.substr(start, i - start));
    }
    return out;
}

// a + b/60 + c/3600 of the first three values, negated when a is negative.
double SignedSexagesimal(const std::vector<double>& v) {
    const double magnitude = std::fabs(v[0]) + v[1] / 60 + v[2] / 3600;
    return v[0] < 0 ? -magnitude : magnitude;
}

// The user's own decimal separator (from the environment), whatever the program set for itself.
const std::string& PlatformDecimalSeparator() {
    static const std::string separator = [] {
        std::string s = ".";
        if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
            if (const char* radix = nl_langinfo_l(RADIXCHAR, loc); radix && *radix) s = radix;
            freelocale(loc);
        }
        return s;
    }();
    return separator;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of count hexadecimal digits at text[i], -1 when one is not a digit.
int HexValue(std::string_view text, size_t i, size_t count) {
    int v = 0;
    for (size_t k = 0; k < count; ++k) {
        const int d = HexDigit(text[i + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

void AppendHex(std::string& out, uint32_t v, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int k = digits - 1; k >= 0; --k) out += kHex[(v >> (4 * k)) & 0xF];
}

} // namespace

int SplitNumbers(std::string_view text, int maxCount, std::vector<double>& values, bool minusIsSeparator,
                 bool keepNegativeZero) {
    maxCount = std::max(maxCount, 0);
    values.assign(static_cast<size_t>(maxCount), 0.0);
    int count = 0;
    std::string token;
    auto finish = [&] {
        if (token.empty() || count >= maxCount) return;
        double v = 0;
        if (TryParseDouble(token, v)) {
            if (keepNegativeZero && token[0] == '-' && v == 0) v = -1e-18;
            values[static_cast<size_t>(count++)] = v;
        }
        token.clear();
    };
    for (char c : text) {
        if (count >= maxCount) break;
        const bool extends = IsDigit(c) || c == '.' || c == ',' || (c == '-' && !minusIsSeparator) ||
                             (c == '+' && !token.empty());
        if (extends) {
            token += c == ',' ? '.' : c;
        } else {
            finish();
            token.clear();
        }
    }
    finish();
    return count;
}

bool DmsToDegrees(std::string_view text, double& degrees) {
    std::vector<double> v;
    degrees = 0;
    if (SplitNumbers(text, 3, v, false, true) == 0) return false;
    degrees = SignedSexagesimal(v);
    return true;
}

bool ParseRaDec(std::string_view text, double& ra, double& dec) {
    ra = 0;
    dec = 0;
    if (text.size() < 3) return false;
    std::string s(text);
    if (s[0] == '+' || s[0] == '-') s[0] = ' ';
    size_t sign = s.find('+');
    if (sign == std::string::npos) sign = s.find('-');
    std::vector<double> v;
    bool ok = true;
    if (sign != std::string::npos) {
        const int nRa = SplitNumbers(std::string_view(s).substr(0, sign), 3, v, false, false);
        ra = v[0] + v[1] / 60 + v[2] / 3600;
        const int nDec = SplitNumbers(std::string_view(s).substr(sign), 3, v, false, true);
        dec = SignedSexagesimal(v);
        ok = nRa > 0 && nDec > 0;
    } else {
        const int n = SplitNumbers(s, 6, v, false, true);
        if (n == 4) {
            ra = v[0] + v[1] / 60;
            dec = SignedSexagesimal({v[2], v[3], 0});
        } else if (n == 5 || n == 6) {
            ra = v[0] + v[1] / 60 + v[2] / 3600;
            dec = SignedSexagesimal({v[3], v[4], v[5]});
        } else {
            ra = 0;
            return false;
        }
    }
    if (s.find("\u00B0") == std::string::npos) ra *= 15;
    return ok;
}

bool ParseDateTimeJD(std::string_view dateText, std::string_view timeText, double& julianDate) {
    double year = 2000, month = 1, day = 1, hour = 12, minute = 0, second = 0;
    bool ok = false;
    std::vector<double> v;
    const size_t t = dateText.find('T');
    if (t != std::string_view::npos && t >= 1) {
        if (SplitNumbers(dateText, 6, v, true, false) == 6) {
            year = v[0];
            month = v[1];
            day = v[2];
            hour = v[3];
            minute = v[4];
            second = v[5];
            ok = true;
        }
    } else if (SplitNumbers(dateText, 3, v, true, false) == 3) {
        day = v[0];
        month = v[1];
        year = v[2];
        if (v[0] > 100) {
            year = v[0];
            day = v[2];
        }
        if (year < 25)
            year += 2000;
        else if (year < 100)
            year += 1900;
        if (year > 3000) year -= 1900;
        ok = true;
        const int n = SplitNumbers(timeText, 3, v, true, false);
        if (n > 0) {
            hour = v[0];
            minute = v[1];
            second = v[2];
        }
    }
    // Clamped so that nonsense dates stay defined arithmetic.
    const int y = static_cast<int>(DoubleClamp(year, -100000, 100000));
    const int m = static_cast<int>(DoubleClamp(month, -1000, 1000));
    julianDate = CalendarToJulianDate(y, m, day + hour / 24 + minute / 1440 + second / 86400);
    return ok;
}

double StrToFloatLocale(std::string_view text, int fromPosition) {
    if (text.empty()) return 0;
    std::string s(text.substr(std::min(static_cast<size_t>(std::max(fromPosition, 1) - 1), text.size())));
    const std::string& separator = PlatformDecimalSeparator();
    if (separator != ".")
        for (size_t p = s.find(separator); p != std::string::npos; p = s.find(separator, p + 1))
            s.replace(p, separator.size(), ".");
    double v = 0;
    return TryParseDoublePrefix(s, v) ? v : 0;
}

int StrToIntHash(std::string_view text, int fallback) {
    const std::string_view s = TrimText(text);
    if (!s.empty() && s[0] == '#') {
        if (s.size() < 2 || s.size() > 9) return fallback;
        int64_t v = 0;
        for (char c : s.substr(1)) {
            const int d = HexDigit(c);
            if (d < 0) return fallback;
            v = v * 16 + d;
        }
        return static_cast<int>(static_cast<uint32_t>(v));
    }
    int32_t v = 0;
    return TryParseInt(s, v) ? v : fallback;
}

std::string FormatValue(double x) {
    static const struct {
        double below;
        double unit;
        const char* suffix;
    } kRanges[] = {{1e6, 1, ""}, {1e9, 1e6, "M"}, {1e12, 1e9, "G"}, {1e15, 1e12, "T"}};
    const double a = std::fabs(x);
    for (const auto& r : kRanges)
        if (a < r.below) return FormatGeneral(x / r.unit, 7) + r.suffix;
    return FormatGeneral(x / 1e15, 7) + "P";
}

bool MatchesFileMask(std::string_view name, std::string_view mask) {
    // Windows habit: "name.*" also matches a name without any extension.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
        MatchesFileMask(name, mask.substr(0, mask.size() - 2)))
        return true;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

void ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list, bool namesOnly) {
    namespace fs = std::filesystem;
    list.clear();
    if (folder.empty()) return;
    const std::string base = IncludeBackslash(folder);
    std::error_code ec;
    fs::directory_iterator it(base, ec), end;
    std::vector<std::string> names;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (MatchesFileMask(name, mask)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) list.push_back(namesOnly ? name : base + name);
}

std::string IncludeBackslash(const std::string& path) {
    if (path.empty() || path.back() == '/') return path;
    return path + '/';
}

std::string ShortenText(const std::string& text, int n) {
    const auto chars = CodePoints(text);
    if (n >= static_cast<int>(chars.size())) return text;
    const size_t half = static_cast<size_t>(std::max(n, 0) / 2);
    std::string out;
    for (size_t i = 0; i < half; ++i) out += chars[i];
    out += "...";
    for (size_t i = chars.size() - half; i < chars.size(); ++i) out += chars[i];
    return out;
}

std::string StripAmpersand(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '&') out += c;
    return out;
}

int LastCharPos(char ch, std::string_view text) {
    const size_t p = text.rfind(ch);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int CountChar(char ch, std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), ch)); }

std::string PercentEncode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodePoint(text, i);
        if (cp >= 32 && cp <= 126 && cp != '%') {
            out += static_cast<char>(cp);
        } else if (cp < 256) {
            out += '%';
            AppendHex(out, cp, 2);
        } else if (cp < 0x10000) {
            out += "%u";
            AppendHex(out, cp, 4);
        } else {
            out += "%u";
            AppendHex(out, 0xD800 + ((cp - 0x10000) >> 10), 4);
            out += "%u";
            AppendHex(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), 4);
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        if (i + 6 <= text.size() && text[i + 1] == 'u') {
            int cp = HexValue(text, i + 2, 4);
            i += 6;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= text.size() && text[i] == '%' && text[i + 1] == 'u') {
                const int low = HexValue(text, i + 2, 4);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            // A half of a pair alone names no character.
            if (cp < 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                out += '?';
            else
                AppendUtf8(out, static_cast<uint32_t>(cp));
        } else if (i + 3 <= text.size()) {
            const int cp = HexValue(text, i + 1, 2);
            if (cp < 0)
                out += '?';
            else
                AppendUtf8(out, static_cast<uint32_t>(cp));
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string UpperCaseAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return upper(x) == upper(y); });
}

std::string_view TrimText(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    return TrimRightText(text);
}

std::string_view TrimRightText(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::string RemoveControlChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 32 && c != 127) out += c;
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string TextFromSystemCodePage(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t n = maxBytes;
    // Back off over continuation bytes to the start of the cut sequence.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// UTF-8 as UTF-16; a byte that starts no valid sequence stands for its Latin-1 character.
std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        const int extra = byte >= 0xF0 && byte < 0xF5   ? 3
                          : byte >= 0xE0 && byte < 0xF0 ? 2
                          : byte >= 0xC2 && byte < 0xE0 ? 1
                                                        : 0;
        uint32_t code = extra == 3 ? byte & 7u : extra == 2 ? byte & 15u : extra == 1 ? byte & 31u : byte;
        bool valid = byte < 0x80 || extra > 0;
        for (int k = 1; valid && k <= extra; ++k) {
            valid = i + k < text.size() && (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
            if (valid) code = code << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3Fu);
        }
        if (!valid) code = byte;
        i += valid ? static_cast<std::size_t>(extra) + 1 : 1;
        if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

// Unpaired surrogates become U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}
