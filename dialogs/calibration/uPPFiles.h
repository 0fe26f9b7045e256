#pragma once
// The calibration dialog's text formats: the recent file sets ("QZPreRecent.ini"), the extra
// operations ("QZPreOpera.ini"), the title a set is stored under and the "#PREPROCESSING"
// parameter text with which the plug-in starts a run. Both files are read as 8-bit text and
// written as UTF-8 with CR LF line ends.
#include "dialogs/calibration/PreprocRules.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kRecentSetsFileName = "QZPreRecent.ini";
inline constexpr std::string_view kOperationsFileName = "QZPreOpera.ini";
// Headers kept when the file is written: 15 sets of six lists and their options.
inline constexpr int kRecentSetHeaderLimit = 105;
inline constexpr size_t kPreprocessingTextLimit = 65535;

// The recent sets as lines: a block is a header "*" + two-digit list tag + title and the paths of
// that list, one a line; a replaced header becomes "***" and its block goes at the next write.
class TPPFiles {
public:
    // The list is empty unless the file exists and its first line begins with "*".
    void LoadFromFile(const std::string& path);
    // Writes the newest 105 blocks (older headers become "***" first); errors ignored.
    void SaveToFile(const std::string& path);
    // The titles, newest first, each once.
    std::vector<std::string> ListTitles() const;
    // Tags 10..99 only: an older block of the same title and tag goes, the new one is appended.
    void StoreSet(const std::string& title, int tag, const TPreprocEntries& list);
    // The entries of that block appended to the list; an open window's line gets "[ " + line + " ]".
    void RestoreSet(const std::string& title, int tag, TPreprocEntries& list) const;

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// The lines of an 8-bit text file (a UTF-8 or UTF-16 byte-order mark honoured); empty when it
// is missing or unreadable.
std::vector<std::string> LoadSystemTextLines(const std::string& path);
// Lines joined with CR LF and written through a temporary file; false, with the reason shown in
// an error box, when that failed.
[[nodiscard]] bool SaveCrLfLines(const std::string& path, const std::vector<std::string>& lines);

// Four lines per operation and "---END---"; a missing file gives none. Entries whose code is not
// one of the offered operations are dropped.
std::vector<TPreprocOperation> LoadOperationsFile(const std::string& path);
void SaveOperationsFile(const std::string& path, const std::vector<TPreprocOperation>& operations);

// The title of a set from the image captions and the number of entries of the other five lists;
// empty when all are empty. noName is the translated "NoName".
std::string BuildSetTitle(const std::vector<std::string>& imageCaptions, int otherCount, const std::string& noName);

// What a parameter text changes in the dialog.
class TPreprocSetTarget {
public:
    virtual ~TPreprocSetTarget() = default;
    // Empties the image, dark, flat and flat-dark lists and resets the caption.
    virtual void ClearFileLists() = 0;
    // An existing file to the list of that tag, through the dialog's add routine.
    virtual void AddFile(int tag, const std::string& path) = 0;
    // 0 "None", 1..6 "Auto alignment" with method value - 1 (the alignment dialog not shown).
    virtual void SetAlignMethod(int method) = 0;
    // Result item 0..5.
    virtual void SetResultMethod(int index) = 0;
    virtual void SetExtraFilters(bool on) = 0;
    virtual void SetSaveAllImages(bool on) = 0;
    virtual void SetSaveFolder(const std::string& folder) = 0;
};

// Applies the "#PREPROCESSING" text line by line: 1 when every line was applied, 0 at the first
// failing line (what came before it stays) or for a text refused whole (nothing changed).
int LoadPreprocessingSet(std::string_view text, TPreprocSetTarget& target);
