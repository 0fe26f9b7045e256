#pragma once
// Macro records made by hand and the program's macro slots emptied and retitled, for the macro
// tests.
#include "engine/uMacros.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

// Operation codes the tests replay.
inline constexpr int kAddOffset = 0;
inline constexpr int kMultiply = 2;
inline constexpr int kFlipHorizontal = 31;
inline constexpr int kShift = 47;
inline constexpr int kResize = 73;
inline constexpr int kBinning22 = 74;

inline std::unique_ptr<TFilterManager> Record(int code, std::initializer_list<double> params, bool askAtRun = false) {
    auto record = std::make_unique<TFilterManager>();
    record->Code = static_cast<uint8_t>(code);
    std::fill(std::begin(record->Params), std::end(record->Params), ParamNotGiven);
    int i = 0;
    for (const double p : params) record->Params[i++] = p;
    record->Text = kNoText;
    record->AskAtRun = askAtRun ? 1 : 0;
    return record;
}

inline void PutRecord(int slot, std::unique_ptr<TFilterManager> record) {
    std::string name = OperationName(record->Code);
    Macros().Slot(slot)->Add(std::move(name), std::move(record));
}

// Empty slots, unmodified, titled "Macro 1".."Macro 4".
inline void ResetMacros() {
    FreeMacros(Macros());
    Macros().MacrosModified = false;
    for (int slot = 1; slot <= kMacroSlotCount; ++slot) MacroTitle(slot) = "Macro " + std::to_string(slot);
}
