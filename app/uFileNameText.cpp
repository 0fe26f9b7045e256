/*
 * Carries file names between raw bytes and Qt text, keeping bytes that are not UTF-8. FileNameText
 * decodes valid sequences and turns each other byte into a lone low surrogate; FileNameBytes
 * reverses that. DroppedFileName feeds the first from a URL, while ChosenFileBytes starts with the
 * second and, when no such file exists, searches the folders on disk.
 */
#include "app/uFileNameText.h"

#include "core/LibStrings.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at text[at] and its code point; 0 when it is not one
// (a stray byte, an overlong form, a surrogate or a value beyond U+10FFFF).
size_t Utf8Sequence(const std::string& text, size_t at, char32_t& code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, least = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, least = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, least = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off by the end of the text is not read past it.
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the least value 0x80, and is refused. Surrogates must be
    // refused too: ED B2 80 would give U+DC80, the same unit as the escape for byte 80.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool IsEscapedByte(char16_t unit) { return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF; }

} // namespace

QString FileNameText(const std::string& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        const size_t length = Utf8Sequence(bytes, at, code);
        if (length == 0) {
            // Byte E9 becomes U+DCE9. Only one byte is passed over, so the next may start a valid
            // sequence.
            text += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        if (code < 0x10000) {
            text += static_cast<char16_t>(code);
        } else {
            // U+1F480 becomes D83D DC80; its low half falls in the escape range, which is why
            // FileNameBytes looks at the unit before.
            text += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        at += length;
    }
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FileNameBytes(const QString& text) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    std::string bytes;
    bytes.reserve(units.size());
    size_t run = 0; // start of the units that are text
    for (size_t i = 0; i < units.size(); ++i) {
        // A low surrogate right after a high one is half of a character, not a byte.
        const bool paired = i > 0 && units[i - 1] >= 0xD800 && units[i - 1] <= 0xDBFF;
        if (!IsEscapedByte(units[i]) || paired) continue;
        // The text before the escape is converted as one run, which keeps surrogate pairs whole;
        // the run may be empty.
        bytes += Utf8FromUtf16(units.substr(run, i - run));
        bytes += static_cast<char>(units[i] - kEscapeBase);
        run = i + 1;
    }
    return bytes + Utf8FromUtf16(units.substr(run));
}

QString DroppedFileName(const QUrl& url) {
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and %E9 comes back as byte
    // E9.
    return FileNameText(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
}

std::string ChosenFileBytes(const QString& name) {
    std::string path = FileNameBytes(name);
    struct stat info{};
    // Relative names are not searched. lstat does not follow a final link, so a dangling link
    // counts as existing.
    if (!name.startsWith('/') || ::lstat(path.c_str(), &info) == 0) return path;
    std::string found;
    for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
        const std::string written = found + "/" + FileNameBytes(part);
        if (::lstat(written.c_str(), &info) == 0) {
            found = written;
            continue;
        }
        std::string match;
        if (DIR* folder = ::opendir(found.empty() ? "/" : found.c_str())) {
            while (const dirent* entry = ::readdir(folder))
                if (QFile::decodeName(entry->d_name) == part) {
                    // The first entry that Qt shows the same way wins; its name is copied because
                    // the entry belongs to the open folder.
                    match = entry->d_name;
                    break;
                }
            ::closedir(folder);
        }
        // One part without a match, or a folder that cannot be opened, ends the search.
        if (match.empty()) return path;
        found += "/" + match;
    }
    return found;
}
