#include "core/uRecentList.h"

#include "core/LibBitmapDraw.h"

#include <algorithm>

namespace {

constexpr std::string_view kLinePrefix = "File=";

char ChannelCharacter(uint32_t value) { return static_cast<char>('0' + ((value & 0xFF) >> 3)); }

uint32_t ChannelValue(char c) {
    const int value = (static_cast<unsigned char>(c) - '0') << 3;
    return static_cast<uint32_t>(std::clamp(value, 0, 255));
}

TBitmap EmptyThumbnail() { return TBitmap(kThumbnailSide, kThumbnailSide, TPixelFormat::pf24bit); }

} // namespace

std::string EncodeThumbnail(const TBitmap* bitmap) {
    if (bitmap == nullptr) return {};
    TBitmap thumbnail = EmptyThumbnail();
    DrawBitmap(thumbnail, 0, 0, *bitmap);
    std::string text;
    text.reserve(kThumbnailTextLength);
    for (int r = 0; r < kThumbnailSide; ++r) {
        const int y = kThumbnailSide - 1 - r;
        for (int x = 0; x < kThumbnailSide; ++x) {
            const uint32_t rgb = thumbnail.GetPixel(x, y);
            text += ChannelCharacter(rgb >> 16);
            text += ChannelCharacter(rgb >> 8);
            text += ChannelCharacter(rgb);
        }
    }
    return text;
}

void DecodeThumbnail(std::string_view text, TBitmap& bitmap) {
    bitmap = EmptyThumbnail();
    if (text.size() < kThumbnailTextLength) return;
    const char* c = text.data();
    for (int r = 0; r < kThumbnailSide; ++r) {
        const int y = kThumbnailSide - 1 - r;
        for (int x = 0; x < kThumbnailSide; ++x, c += 3)
            bitmap.SetPixel(x, y, ChannelValue(c[0]) << 16 | ChannelValue(c[1]) << 8 | ChannelValue(c[2]));
    }
}

std::optional<TRecentLine> ParseRecentLine(std::string_view line) {
    if (!line.starts_with(kLinePrefix)) return std::nullopt;
    line.remove_prefix(kLinePrefix.size());
    if (line.empty()) return std::nullopt;
    const size_t star = line.rfind('*');
    if (star == std::string_view::npos || star < 1) return TRecentLine{std::string(line), {}};
    return TRecentLine{std::string(line.substr(0, star)), std::string(line.substr(star + 1, kThumbnailTextLength))};
}

std::string FormatRecentLine(std::string_view path, std::string_view thumbnailText) {
    std::string line(kLinePrefix);
    line += path;
    if (!thumbnailText.empty()) {
        line += '*';
        line += thumbnailText;
    }
    return line;
}

void TRecentList::Add(const std::string& path, std::string_view thumbnailText, const TBitmap* bitmap) {
    auto found = std::find_if(entries_.rbegin(), entries_.rend(), [&](const TRecentEntry& e) { return e.path == path; });
    if (found == entries_.rend()) {
        if (entries_.size() >= static_cast<size_t>(kRecentMaxEntries)) entries_.resize(kRecentMaxEntries - 1);
        TRecentEntry entry{path, EmptyThumbnail()};
        if (bitmap != nullptr) DrawBitmap(entry.thumbnail, 0, 0, *bitmap);
        else DecodeThumbnail(thumbnailText, entry.thumbnail);
        entries_.insert(entries_.begin(), std::move(entry));
    } else {
        const auto position = std::prev(found.base());
        std::rotate(entries_.begin(), position, std::next(position));
        if (bitmap != nullptr) DrawBitmap(entries_.front().thumbnail, 0, 0, *bitmap);
    }
    changed_ = true;
}

void TRecentList::Load(const std::string& folder) {
    const TStringLines lines = LoadUtf8Strings(folder + std::string(kRecentFileName));
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (const std::optional<TRecentLine> entry = ParseRecentLine(*line))
            Add(entry->path, entry->thumbnail, nullptr);
    changed_ = false;
}

TStringLines TRecentList::FileLines() const {
    TStringLines lines;
    for (const TRecentEntry& entry : entries_)
        if (entry.path.find_first_of("\r\n") == std::string::npos)
            lines.push_back(FormatRecentLine(entry.path, EncodeThumbnail(&entry.thumbnail)));
    return lines;
}

bool TRecentList::Save(const std::string& folder) {
    if (!changed_) return true;
    if (!SaveUtf8StringsIfChanged(folder + std::string(kRecentFileName), FileLines())) return false;
    changed_ = false;
    return true;
}
