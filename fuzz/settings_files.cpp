// The settings-file readers on any bytes: options, registry record, form-state file, language file.
#include "FuzzConfig.h"
#include "core/LibAutosave.h"
#include "core/LibFolders.h"
#include "core/LibLang.h"
#include "core/uVelmorix.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzConfigFolder() + std::string(kFormStateFileName);
    WriteFuzzBytes(path, data, size);
    TQZOptions options;
    options.ReadGroups(LoadUtf8Strings(path));
    options.WriteGroups();

    const TIniFile ini(path);
    ini.ReadInteger("Misc", "WindowX", 0);
    ini.ReadString("Misc", "Language", "EN");

    TAutosaver store;
    if (store.LoadFromFile(kProductFolderName, kFormStateFileName))
        for (const auto& line : store.Lines())
            if (const size_t cut = line.find('%'); cut != std::string::npos) {
                std::string form, control;
                if (TAutosaver::DecodeControlKey(line.substr(0, cut), form, control)) store.FormValues(form);
            }

    LoadLanguage(path);
    const std::string probe(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    TranslateString(probe);
    char buffer[16] = {};
    probe.copy(buffer, sizeof buffer - 1);
    TranslateBuffer(buffer, sizeof buffer);
    return 0;
}
