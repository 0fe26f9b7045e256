#pragma once
// The dialog-value store: values of tagged dialog controls kept from one run to the next, one
// line of key + "%" + value per control, in "VelmorixUI.ini" of the configuration folder.
// Keys are the form and control names, upper case, shifted by a small table so that the file
// does not invite hand editing. The window layer walks the forms (views/controls/AutosaveForm.h).
#include "core/LibChangeSignal.h"
#include "core/LibIni.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view kFormStateFileName = "VelmorixUI.ini";
// Controls carrying this tag keep their values.
inline constexpr int kAutosaveTag = 12345;
// The value of a control kind that has none to store.
inline constexpr std::string_view kAutosaveNoData = "--NoData--";

// A form or control name with a character outside 0-9, A-Z and "_".
class EEncodeIden : public std::invalid_argument {
public:
    EEncodeIden() : std::invalid_argument("EncodeIden") {}
};

class TAutosaver {
public:
    // Told whenever the lines change.
    TChangeSignal Changed;

    // The configuration folder of folderName (GetConfigFolder) + fileName.
    static std::string FilePath(std::string_view folderName, std::string_view fileName);
    // Replaces the list by the file when it exists; false when it does not or cannot be read.
    bool LoadFromFile(std::string_view folderName, std::string_view fileName);
    // Writes only when the file's lines differ; a failed write is reported and gives false.
    [[nodiscard]] bool SaveToFile(std::string_view folderName, std::string_view fileName) const;

    // Replaces the last line with this key, else appends one; nothing for an empty key. Line
    // breaks and backslashes of the value are escaped so that it stays on its line.
    void SetValue(std::string_view key, std::string_view value);
    // formName + "?" + controlName, upper case, each character shifted; throws EEncodeIden.
    static std::string EncodeControlKey(std::string_view formName, std::string_view controlName);
    static bool DecodeControlKey(std::string_view key, std::string& formName, std::string& controlName);

    // (upper-case control name, value) of every stored line of the form, in line order.
    std::vector<std::pair<std::string, std::string>> FormValues(std::string_view formName) const;

    const TStringLines& Lines() const { return lines_; }

private:
    TStringLines lines_;
};

// The program-wide store (each library that links the store has its own).
TAutosaver& Autosaver();
