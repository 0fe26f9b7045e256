#pragma once
// The entry tables of both driver families bound from a loaded library, and the readings that
// depend only on the bound entries; the plug-in's cameras and the program's camera window share them.
#include "plugin/camera/uCameraEntries.h"

#include <array>
#include <cstdint>
#include <string>

struct TBinningData {
    int32_t modeCount = 0;       // leading names of modeNames, at most 8
    int32_t focusModeCount = 0;  // the driver's binning count
    int32_t guideCount = 0;      // leading names of guideNames, at most 3
    std::array<std::string, 8> modeNames;
    std::array<std::string, 3> guideNames;
};

bool ExportsEntry(void* library, const char* name);
// The 29 required ccd_ entries, ccd_getinfo or else ccd_getfamily, then the optional ones (the
// option entry only when asked); false at the first missing required entry, the slots bound
// before it left filled.
bool BindOlderEntries(void* library, TCameraEntries& e, bool withOption);
// The 20 required d_ entries, then the optional ones, as above.
bool BindNewerEntries(void* library, TCameraEntries& e, bool withOption);

// Slot 9, or 4 for a colour camera without it, else 0.
int32_t EntriesFamily(const TCameraEntries& e);
bool FamilyHasGuideChip(int32_t family);
bool FamilyHasNo3x3GuideBinning(int32_t family);
// Eight names, null after the last.
void ReadBinningNames(const TCameraEntries& e, std::array<const char*, 8>& names);
// The mode names, the focus count, the guide binnings of a guide chip and the eight hints.
void ReadBinningData(const TCameraEntries& e, TBinningData& data, std::array<std::string, 8>& hints);
// The whole frame through slot 23 after the marker when slot 2 is unbound or nonzero, otherwise
// slot 22 once per row, last row first; false without the entry it needs.
bool ReadImageRows(const TCameraEntries& e, int32_t width, int32_t height, uint16_t* buffer);
// Writes width, height, 0xDEAD, 0xBEEF into the first four words.
void WriteBufferMarker(uint16_t* buffer, int32_t width, int32_t height);
