#pragma once
// A program folder of its own holding copies of the test plug-ins (a copy is a library of its
// own for the loader, so no state crosses from another test), and the plug-ins' test entries.
#include "core/LibFolders.h"

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TPluginFolder {
public:
    TPluginFolder(const std::string& folder, const std::vector<std::string>& libraries) : folder_(folder) {
        std::filesystem::create_directories(folder);
        for (const std::string& name : libraries)
            std::filesystem::copy_file(std::string(VELMORIX_TEST_PLUGINS) + "/" + name, folder + name);
        SetProgramFolderOverride(folder);
    }
    ~TPluginFolder() { SetProgramFolderOverride(""); }
    TPluginFolder(const TPluginFolder&) = delete;
    TPluginFolder& operator=(const TPluginFolder&) = delete;

    std::string Path(const std::string& name) const { return folder_ + name; }
    // The library as the host loaded it; none when it is not loaded.
    void* Loaded(const std::string& name) const { return dlopen(Path(name).c_str(), RTLD_NOW | RTLD_NOLOAD); }
    // The entries the plug-in saw, each followed by ";".
    std::string Journal(const std::string& name) const {
        void* library = Loaded(name);
        if (library == nullptr) return "not loaded";
        auto journal = reinterpret_cast<const char* (*)()>(dlsym(library, "test_journal"));
        const std::string text = journal();
        dlclose(library); // only the reference just taken
        return text;
    }
    // A request of the plug-in to the host.
    intptr_t Request(const std::string& name, int32_t code, intptr_t p1 = 0, intptr_t p2 = 0, intptr_t p3 = 0) const {
        void* library = Loaded(name);
        if (library == nullptr) return -1;
        auto request = reinterpret_cast<intptr_t (*)(int32_t, intptr_t, intptr_t, intptr_t)>(dlsym(library, "test_request"));
        const intptr_t answer = request(code, p1, p2, p3);
        dlclose(library);
        return answer;
    }

private:
    std::string folder_;
};
