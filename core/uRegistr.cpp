#include "core/uRegistr.h"

#include "core/LibFolders.h"

#include <filesystem>

namespace {

constexpr std::string_view kSection = "Misc";

} // namespace

std::string RegistryFilePath() {
    const std::string base = GetConfigHomeFolder();
    return base.empty() ? std::string() : base + "Tavro/Velmorix.conf";
}

TIniFile LoadRegistry() { return TIniFile(RegistryFilePath()); }

bool SaveRegistry(const TIniFile& registry) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(registry.FileName()).parent_path(), ignored);
    return registry.Save();
}

void ReadRegySettings(TRegyData& data) {
    const TIniFile registry = LoadRegistry();
    data.WindowX = registry.ReadInteger(kSection, "WindowX", 0);
    data.WindowY = registry.ReadInteger(kSection, "WindowY", 0);
    data.WindowW = registry.ReadInteger(kSection, "WindowW", 0);
    data.WindowH = registry.ReadInteger(kSection, "WindowH", 0);
    data.Language = registry.ReadString(kSection, "Language", "EN");
}

bool WriteRegySettings(const TRegyData& data, const std::string& lastPath) {
    TIniFile registry = LoadRegistry();
    registry.WriteInteger(kSection, "WindowX", data.WindowX);
    registry.WriteInteger(kSection, "WindowY", data.WindowY);
    registry.WriteInteger(kSection, "WindowW", data.WindowW);
    registry.WriteInteger(kSection, "WindowH", data.WindowH);
    registry.WriteString(kSection, "Language", data.Language);
    registry.WriteString(kSection, "LastPath", lastPath);
    return SaveRegistry(registry);
}
