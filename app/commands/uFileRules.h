#pragma once
// The plain rules of the open and save commands: the filters of the two save dialogs, the
// extension each filter proposes, the path a confirmed dialog saves to, which paths save the
// rendered view, and the information line of the open dialog's preview.
#include <ctime>
#include <optional>
#include <string>

// Save dialogs: the image data ("Save 16/32 bit") or the rendered view ("Save view").
enum class TSaveKind { Data, View };

// The dialog's filter text, "caption|patterns|..."; filter indices count from 1.
const char* SaveDialogFilter(TSaveKind kind);
int SaveDialogFilterCount(TSaveKind kind);
// The extension of a filter (".fit", ".png" ...); empty for "All files" and unknown indices.
std::string DefaultSaveExtension(TSaveKind kind, int filterIndex);
// The view filters of 16-bit PNG and TIFF.
bool IsSixteenBitViewFilter(int filterIndex);

// The filter of the dialog's own format that the name's extension names (".txt": ASCII, ".fits":
// FITS), a 16-bit one for ".png" and ".tif" when filterIndex is; 0 when the extension names none.
int SaveFilterOfName(const std::string& name, TSaveKind kind, int filterIndex);
// The path a confirmed save dialog writes: the chosen name, when its extension names one of the
// dialog's formats (a typed "m67.fit" is FITS whatever filter was left chosen), else the name with
// the filter's extension in place of its own. With "All files" a typed extension that dialog can
// write is kept; any other name gets ".fit" (data) or ".jpg" (view) appended.
std::string SaveDialogPath(const std::string& chosenName, TSaveKind kind, int filterIndex);

// The preview's information line: "%d x %d x %d     %s" with the sample code shown as its bit
// count (32 for floats, 64 for doubles).
std::string OpenPreviewInfo(int naxis1, int naxis2, int bitpixCode, const std::string& dateText);
// A file time as "2024-05-31 21:07" in local time; empty when unknown.
std::string FormatFileDate(std::optional<std::time_t> time);
