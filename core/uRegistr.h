#pragma once
// The per-user registry record: main-window geometry and language, kept in one ini file,
// $XDG_CONFIG_HOME/Tavro/Velmorix.conf (default ~/.config), one section per subkey.
#include "core/LibIni.h"

#include <cstdint>
#include <string>

struct TRegyData {
    int32_t WindowX = 0;
    int32_t WindowY = 0;
    int32_t WindowW = 0; // 9 and 9 as width and height: the window was maximised
    int32_t WindowH = 0;
    std::string Language = "EN";
};

// The registry file; empty when there is no home folder.
std::string RegistryFilePath();
// The whole registry file, for the subkeys other than "Misc" (toolbar layout).
TIniFile LoadRegistry();
// Creates the folder of the file when missing and saves it; a failed write is reported.
[[nodiscard]] bool SaveRegistry(const TIniFile& registry);

// Missing values keep their defaults: geometry 0, language "EN".
void ReadRegySettings(TRegyData& data);
// Also writes "LastPath" (the program folder, for other programs; never read back here).
bool WriteRegySettings(const TRegyData& data, const std::string& lastPath);
