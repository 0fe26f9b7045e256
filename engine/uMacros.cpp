#include "engine/uMacros.h"

#include "core/LibSafeFile.h"
#include "core/uVelmorix.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

bool ReadCount(std::istream& stream, int32_t& count) {
    unsigned char bytes[4];
    if (!stream.read(reinterpret_cast<char*>(bytes), 4)) return false;
    count = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

void WriteCount(std::ostream& stream, int32_t count) {
    const auto n = static_cast<uint32_t>(count);
    const char bytes[4] = {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF),
                           static_cast<char>(n >> 16 & 0xFF), static_cast<char>(n >> 24)};
    stream.write(bytes, 4);
}

} // namespace

TStringObjList* TMacroSlots::Slot(int number) {
    return number >= 1 && number <= kMacroSlotCount ? &Slots[number - 1] : nullptr;
}

TMacroSlots& Macros() {
    static TMacroSlots macros;
    return macros;
}

std::string MacroFilePath() { return Options().ConfigFolder() + kMacroFileName; }

std::string& MacroTitle(int slot) {
    TMiscOptions& misc = Options().Misc;
    std::string* titles[kMacroSlotCount] = {&misc.Macro1, &misc.Macro2, &misc.Macro3, &misc.Macro4};
    return *titles[std::clamp(slot, 1, kMacroSlotCount) - 1];
}

bool ReadMacros(TMacroSlots& macros, std::istream& stream) {
    FreeMacros(macros);
    for (TStringObjList& slot : macros.Slots) {
        int32_t count = 0;
        if (!ReadCount(stream, count)) return false;
        if (count < 1 || count > kMacroRecordLimit) continue;
        for (int i = 0; i < count; ++i) {
            auto record = std::make_unique<TFilterManager>();
            try {
                ReadOperation(*record, stream);
            } catch (const EOperationStream&) {
                return false;
            }
            std::string name = OperationName(record->Code);
            slot.Add(std::move(name), std::move(record));
        }
    }
    return true;
}

void WriteMacros(const TMacroSlots& macros, std::ostream& stream) {
    for (const TStringObjList& slot : macros.Slots) {
        WriteCount(stream, slot.Count());
        for (int i = 0; i < slot.Count(); ++i) WriteOperation(*slot.Objects(i), stream);
    }
}

void LoadMacros(TMacroSlots& macros, const std::string& path) {
    std::error_code error;
    std::ifstream file;
    if (std::filesystem::is_regular_file(path, error)) file.open(path, std::ios::binary);
    if (!file.is_open()) {
        // Emptied too, so that a cancelled edit of a run without a file is not written at exit.
        FreeMacros(macros);
        macros.MacrosModified = true;
        return;
    }
    ReadMacros(macros, file);
    macros.MacrosModified = false;
}

bool SaveMacros(TMacroSlots& macros, const std::string& path) {
    if (!macros.MacrosModified) return true;
    std::ostringstream bytes;
    try {
        WriteMacros(macros, bytes);
    } catch (const EOperationStream&) {
        return false;
    }
    TReplacingFile file(path);
    if (!file.Write(bytes.view()) || !file.Commit()) return false;
    macros.MacrosModified = false;
    return true;
}

void FreeMacros(TMacroSlots& macros) {
    for (TStringObjList& slot : macros.Slots) slot.Clear();
}

TFilterManager* AddMacroOperation(TMacroSlots& macros, int slot, int code, TFilterDocument* document) {
    TStringObjList* list = macros.Slot(slot);
    if (list == nullptr || list->Count() >= kMacroRecordLimit || code < 0 || code >= kOperationCount) return nullptr;
    auto record = std::make_unique<TFilterManager>();
    AskOperationParameters(*record, nullptr, document, code);
    TFilterManager* added = record.get();
    list->Add(OperationName(code), std::move(record));
    macros.MacrosModified = true;
    return added;
}

void DeleteMacroOperation(TMacroSlots& macros, int slot, int index) {
    TStringObjList* list = macros.Slot(slot);
    if (list == nullptr || index < 0 || index >= list->Count()) return;
    list->Delete(index);
    macros.MacrosModified = true;
}

void ClearMacroSlot(TMacroSlots& macros, int slot) {
    TStringObjList* list = macros.Slot(slot);
    if (list == nullptr) return;
    list->Clear();
    macros.MacrosModified = true;
}
