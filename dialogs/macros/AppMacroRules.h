#pragma once
// The rules of the apply-macro dialog, its batch run and its progress window, without the windows:
// the output names and paths, the keys the name edits take, the entries of the image list and
// the progress arithmetic.
#include <cstdint>
#include <string>
#include <vector>

// The output formats of the format box, by index.
enum : int { mfFits = 0, mfPngFits = 1, mfPng16 = 2, mfPng8 = 3, mfJpeg = 4, mfBmp = 5 };

// The number edit: its value (0 when empty or not a number) and its width (at least 1).
struct TMacroNumbering {
    int First = 0;
    int Width = 1;
};
TMacroNumbering ParseMacroNumbering(const std::string& text);
// prefix + the number written with at least width digits + ".fit".
std::string MacroOutputName(const std::string& prefix, int width, int number);
// The path a result is written to: into the folder when one is given, with the extension of the
// format (the FITS format keeps the source's).
std::string MacroOutputPath(const std::string& path, const std::string& folder, int format);
// How the results of a batch are named and where they go.
struct TMacroOutputNaming {
    bool Rename = false;
    std::string Prefix;
    int NumberWidth = 1;
    int FirstNumber = 0;
    std::string Folder; // empty: beside the source
    int Format = 0;
};
// The path the result of list entry index is written to, its source at that path (a file, or the
// file name of an open window): renamed in the source's folder when asked, then as MacroOutputPath.
std::string MacroResultPath(const std::string& source, int index, const TMacroOutputNaming& naming);
// How many of the sources (the files on disk of the list entries, in list order; an empty text for
// an entry without one) a batch written to disk would replace by a result, each counted once.
int CountReplacedSources(const std::vector<std::string>& sources, const TMacroOutputNaming& naming);
// The FITS and PNG-FITS formats are written as image data, the others as the rendered view.
inline bool MacroFormatIsData(int format) { return format == mfFits || format == mfPngFits; }

// The keys of the prefix and number edits, as the character they type ('\b' Backspace).
bool MacroPrefixCharAccepted(char32_t c);
bool MacroNumberCharAccepted(char32_t c);

// One entry of the image list: the caption shown and the path, a file's full path or the
// numbered name of an open window ("#" + number + " " + name).
struct TMacroImageEntry {
    std::string Caption;
    std::string Path;
};
// An item of the file list: an open window ("[ #" in it) or a file of the folder.
TMacroImageEntry MacroEntryFromListItem(const std::string& item, const std::string& folder);
// A dropped or folder file: it needs a "." past its first character and an extension that occurs
// past the first character of the filter box's text, in any case.
bool MacroFileFitsFilter(const std::string& name, const std::string& filterText);
// Appends the entries whose caption is not yet listed; false when none was new.
bool AddMacroEntries(std::vector<TMacroImageEntry>& list, const std::vector<TMacroImageEntry>& added);

// The gauge of the current operation (0..100) after one progress call, when it is redrawn.
struct TMacroProgressStep {
    bool Redraw = false;
    int Gauge = 0;
};
// With a part count, the part's range is placed in the whole; a redraw needs position < total
// and more than 40 ms since the last one (lastRedraw then moves to now).
TMacroProgressStep MacroProgressUpdate(int total, int position, int part, int partCount, int64_t now,
                                       int64_t& lastRedraw);
// progress * 100 / maximum + " %" (0 % without a maximum).
std::string MacroPercentText(int progress, int maximum);
