#pragma once
// The list of recently opened or saved images, newest first, each with a 16 x 16 thumbnail of
// the image as it was shown, and its file "QZRecentU.ini": one line per entry, newest first,
// "File=" + path, then "*" + the thumbnail text. The thumbnail text has 3 characters per pixel,
// the rows from the top, each channel's upper 5 bits as "0" (48) to "O" (79).
#include "core/LibBitmap.h"
#include "core/LibIni.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kRecentFileName = "QZRecentU.ini";
inline constexpr int kRecentMaxEntries = 16;
inline constexpr int kThumbnailSide = 16;
inline constexpr std::size_t kThumbnailTextLength = 3 * kThumbnailSide * kThumbnailSide;

// The top-left 16 x 16 pixels of the bitmap (black beyond its edges); empty without a bitmap.
std::string EncodeThumbnail(const TBitmap* bitmap);
// Makes the bitmap a 16 x 16 24-bit picture of the first 768 characters of the text; a shorter
// text gives black, and a character outside "0".."O" a channel clamped to 0..255.
void DecodeThumbnail(std::string_view text, TBitmap& bitmap);

struct TRecentLine {
    std::string path;
    std::string thumbnail; // empty when the line has none
};
// The entry of a file line; none for a line without the "File=" prefix or without a path. A path
// may hold "*", so the thumbnail follows the last one; a last "*" at the start of the path (or
// none) leaves the whole rest as the path.
std::optional<TRecentLine> ParseRecentLine(std::string_view line);
std::string FormatRecentLine(std::string_view path, std::string_view thumbnailText);

struct TRecentEntry {
    std::string path;
    TBitmap thumbnail; // 16 x 16, 24-bit
};

class TRecentList {
public:
    const std::vector<TRecentEntry>& Entries() const { return entries_; }
    bool Changed() const { return changed_; }

    // Enters a path at the top. An entry of the same path (compared exactly: Linux names differ
    // by case) moves to the top and takes the bitmap, when one is given, into its thumbnail. A
    // new entry drops the oldest beyond 16; its thumbnail is the bitmap, else the decoded text.
    void Add(const std::string& path, std::string_view thumbnailText, const TBitmap* bitmap);

    // The entries of folder + "QZRecentU.ini" (none when it is missing or unreadable); the
    // list counts as unchanged afterwards.
    void Load(const std::string& folder);
    // Entries whose path holds a line break are left out: their line would not read back.
    TStringLines FileLines() const;
    // Writes the file when the list changed; a write that fails is reported (ShowWriteError),
    // answers false and leaves the list marked changed.
    [[nodiscard]] bool Save(const std::string& folder);

private:
    std::vector<TRecentEntry> entries_;
    bool changed_ = false;
};
