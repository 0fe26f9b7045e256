#include "plugin/script/uScriptNumText.h"

#include "core/LibNumText.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <locale.h>
#include <vector>

std::string FormatScriptNumber(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10).ptr;
    std::string text(buffer, end);
    const size_t e = text.find('e');
    if (e == std::string::npos) return text;
    // "1e+20" becomes "1E020", "1.5e-05" becomes "1.5E-005".
    std::string exponent = text.substr(e + 2);
    const bool negative = text[e + 1] == '-';
    exponent.insert(0, exponent.size() < 3 ? 3 - exponent.size() : 0, '0');
    return text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
}

std::string ThousandsSeparator() {
    // The program runs in the "C" numeric locale; the user's choice comes from the environment.
    std::string separator;
    if (const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        separator = ::nl_langinfo_l(THOUSEP, user);
        ::freelocale(user);
    }
    return separator.empty() || separator == "." ? "," : separator;
}

namespace {

struct TPictureItem {
    enum { Zero, Hash, Point, Literal, Exponent } kind;
    std::string text;      // literal text, or the exponent's letter and sign
    int exponentDigits = 0;
};

struct TPicture {
    std::vector<TPictureItem> items;
    bool thousands = false;
};

// The sections of a picture, split at ";" outside quotes.
std::vector<std::string> Sections(const std::string& picture) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : picture) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && sections.size() < 3) {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

TPicture ParseSection(const std::string& section) {
    TPicture picture;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"' || c == '\'') {
            const size_t close = section.find(c, i + 1);
            const size_t end = close == std::string::npos ? section.size() : close;
            picture.items.push_back({TPictureItem::Literal, section.substr(i + 1, end - i - 1)});
            i = end;
        } else if (c == '0' || c == '#') {
            picture.items.push_back({c == '0' ? TPictureItem::Zero : TPictureItem::Hash, {}});
        } else if (c == '.') {
            picture.items.push_back({TPictureItem::Point, {}});
        } else if (c == ',') {
            picture.thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 2 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-') &&
                   section[i + 2] == '0') {
            TPictureItem exponent{TPictureItem::Exponent, section.substr(i, 2)};
            i += 2;
            while (i < section.size() && section[i] == '0') {
                ++exponent.exponentDigits;
                ++i;
            }
            --i;
            picture.items.push_back(exponent);
        } else {
            picture.items.push_back({TPictureItem::Literal, std::string(1, c)});
        }
    }
    return picture;
}

std::string GroupThousands(const std::string& digits) {
    const std::string separator = ThousandsSeparator();
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += separator;
        grouped += digits[i];
    }
    return grouped;
}

// The magnitude laid into one section's placeholders.
std::string Lay(double magnitude, const TPicture& picture) {
    int intSlots = 0, minInt = 0, fracSlots = 0, minFrac = 0;
    bool afterPoint = false, firstZero = false, scientific = false;
    for (const TPictureItem& item : picture.items) {
        if (item.kind == TPictureItem::Point) afterPoint = true;
        if (item.kind == TPictureItem::Exponent) scientific = true;
        if (scientific || (item.kind != TPictureItem::Zero && item.kind != TPictureItem::Hash)) continue;
        if (afterPoint) {
            ++fracSlots;
            if (item.kind == TPictureItem::Zero) minFrac = fracSlots;
        } else {
            ++intSlots;
            if (item.kind == TPictureItem::Zero) firstZero = true;
            if (firstZero) ++minInt;
        }
    }
    int exponent = 0;
    std::string fixed = FormatFixed(magnitude, fracSlots);
    if (scientific && magnitude != 0) {
        const int lead = std::max(1, intSlots);
        exponent = static_cast<int>(std::floor(std::log10(magnitude))) - (lead - 1);
        fixed = FormatFixed(magnitude / std::pow(10.0, exponent), fracSlots);
        if (std::min(fixed.find('.'), fixed.size()) > static_cast<size_t>(lead)) {
            ++exponent;
            fixed = FormatFixed(magnitude / std::pow(10.0, exponent), fracSlots);
        }
    }
    const size_t point = fixed.find('.');
    std::string intDigits = fixed.substr(0, point);
    std::string fracDigits = point == std::string::npos ? std::string() : fixed.substr(point + 1);
    while (static_cast<int>(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();
    if (intDigits == "0" && minInt == 0) intDigits.clear();
    if (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(0, minInt - intDigits.size(), '0');
    if (picture.thousands) intDigits = GroupThousands(intDigits);

    std::string text;
    bool intDone = false, inFraction = false;
    size_t fracIndex = 0;
    for (const TPictureItem& item : picture.items) {
        switch (item.kind) {
        case TPictureItem::Literal: text += item.text; break;
        case TPictureItem::Zero:
        case TPictureItem::Hash:
            if (inFraction) {
                if (fracIndex < fracDigits.size()) text += fracDigits[fracIndex++];
            } else if (!intDone) {
                text += intDigits;
                intDone = true;
            }
            break;
        case TPictureItem::Point:
            if (!intDone) {
                text += intDigits;
                intDone = true;
            }
            if (!fracDigits.empty()) text += '.';
            inFraction = true;
            break;
        case TPictureItem::Exponent: {
            std::string digits = std::to_string(std::abs(exponent));
            if (static_cast<int>(digits.size()) < item.exponentDigits)
                digits.insert(0, item.exponentDigits - digits.size(), '0');
            text += item.text[0];
            if (exponent < 0) text += '-';
            else if (item.text[1] == '+') text += '+';
            text += digits;
            break;
        }
        }
    }
    return text;
}

} // namespace

std::string FormatPicture(double value, const std::string& picture) {
    if (picture.empty()) return FormatGeneral(value, 15);
    const std::vector<std::string> sections = Sections(picture);
    size_t section = 0;
    if (value < 0 && sections.size() > 1 && !sections[1].empty()) section = 1;
    if (value == 0 && sections.size() > 2 && !sections[2].empty()) section = 2;
    const std::string text = Lay(std::fabs(value), ParseSection(sections[section]));
    const bool shown = text.find_first_of("123456789") != std::string::npos;
    return value < 0 && section == 0 && shown ? "-" + text : text;
}
