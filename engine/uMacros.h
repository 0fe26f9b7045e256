#pragma once
// The four macro slots of the run and their file "QZMacroU.ini": for slot 1 to 4 an int32 count
// and that many operation records in their stream form, little-endian.
#include "engine/uFilMan.h"

#include <array>
#include <iosfwd>
#include <string>

inline constexpr int kMacroSlotCount = 4;
// The define-macro dialog stops a slot at this many records; a slot of more reads back empty.
inline constexpr int kMacroRecordLimit = 100;
inline constexpr const char* kMacroFileName = "QZMacroU.ini";

struct TMacroSlots {
    // Slot 1 is Slots[0]; each line is the operation's name with its record.
    std::array<TStringObjList, kMacroSlotCount> Slots;
    // The slots differ from the file.
    bool MacrosModified = false;
    // The slot 1..4, or none.
    TStringObjList* Slot(int number);
};

// The program's slots.
TMacroSlots& Macros();
std::string MacroFilePath();
// The option that titles slot 1..4 (Options().Misc.Macro1..Macro4).
std::string& MacroTitle(int slot);

// Empties every slot, then reads the slots in order; a count outside 1..kMacroRecordLimit leaves
// its slot empty, a stream that ends early keeps what was read. False when it ended early.
bool ReadMacros(TMacroSlots& macros, std::istream& stream);
void WriteMacros(const TMacroSlots& macros, std::ostream& stream);
// A missing file empties the slots and marks them modified; a read file clears the mark.
void LoadMacros(TMacroSlots& macros, const std::string& path);
// Only when modified; the mark is cleared once the whole file was written.
[[nodiscard]] bool SaveMacros(TMacroSlots& macros, const std::string& path);
void FreeMacros(TMacroSlots& macros);

// The define-macro dialog's edits, each marking the slots modified. Adding asks the parameters with
// the document as context and appends the record whatever was answered (a cancelled question
// leaves a record that asks at run time); none when the slot is full or not 1..4.
TFilterManager* AddMacroOperation(TMacroSlots& macros, int slot, int code, TFilterDocument* document);
void DeleteMacroOperation(TMacroSlots& macros, int slot, int index);
void ClearMacroSlot(TMacroSlots& macros, int slot);
