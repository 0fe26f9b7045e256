#include "plugin/picamdesk/ports/uSerialMap.h"

#include "core/LibFolders.h"
#include "core/LibIni.h"

std::optional<std::string> MappedSerialDevice(int portNumber) {
    const std::string key = "COM" + std::to_string(portNumber) + "=";
    for (const std::string& line :
         LoadUtf8Strings(GetConfigFolder(kProductFolderName) + "serial.ini", kMaxSettingsFileBytes))
        if (line.starts_with(key)) return line.substr(key.size());
    return std::nullopt;
}
