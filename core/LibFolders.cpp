/*
 * Works out the folders the program uses from environment variables, the password database, the
 * XDG user directories file and the link to the running executable, and returns them as text.
 * Per-user lookups rest on XdgFolder, which takes the variable or falls back to a folder under
 * home. An XDG folder that cannot be found comes back empty, so a caller has to test for that
 * before adding a name. The program folder override is the shared state, and it changes what the
 * language, data and configuration folders resolve to.
 */
#include "core/LibFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex gOverrideLock;
std::string gProgramFolderOverride;

std::string EnvAbsolute(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// HOME wins over the password database, whose entry also counts only when it is an absolute path.
std::string HomeFolder() {
    std::string home = EnvAbsolute("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

// The XDG variable, else the home folder + fallback; empty without either.
std::string XdgFolder(const char* variable, std::string_view fallback) {
    std::string folder = EnvAbsolute(variable);
    if (folder.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) return {};
        // With home /home/u and fallback .cache this gives /home/u/.cache, and the return below
        // adds the final slash.
        folder = AppendBackslash(home) + std::string(fallback);
    }
    return AppendBackslash(folder);
}

// XDG_DOCUMENTS_DIR of the user's XDG user directories ($XDG_CONFIG_HOME/user-dirs.dirs), which
// desktops write and do not export: "$HOME/name" or an absolute path. Empty when the file has
// none, or names the home folder itself (the folder switched off).
std::string UserDirsDocuments() {
    std::ifstream file(GetConfigHomeFolder() + "user-dirs.dirs");
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    for (std::string line; std::getline(file, line);) {
        // The length test rejects a line that ends right after the opening quote, which would
        // otherwise pass as the closing quote too.
        if (!line.starts_with(key) || line.size() <= key.size() || line.back() != '"') continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.starts_with("$HOME/")) {
            const std::string home = HomeFolder();
            // Only the 6 characters of $HOME/ are replaced: with home /home/u, $HOME/Papers
            // becomes /home/u/Papers.
            value = home.empty() ? std::string() : AppendBackslash(home) + value.substr(6);
        }
        // The first matching line decides: a relative value ends the search instead of trying
        // later lines. $HOME/ alone has become /home/u/ by now and equals the home folder.
        if (!value.starts_with('/') || fs::path(value).lexically_normal() == fs::path(AppendBackslash(HomeFolder())))
            return {};
        return AppendBackslash(value);
    }
    return {};
}

void CreateFolder(const std::string& folder) {
    // With an error_code the call reports a file system failure here instead of throwing.
    std::error_code ignored;
    fs::create_directories(folder, ignored);
}

} // namespace

std::string AppendBackslash(std::string_view path) {
    std::string out(path);
    if (!out.empty() && out.back() != '/') out += '/';
    return out;
}

std::string GetSpecialFolder(int csidl) {
    switch (csidl) {
    case CSIDL_LOCAL_APPDATA:
        return XdgFolder("XDG_DATA_HOME", ".local/share");
    case CSIDL_COMMON_DOCUMENTS:
        // XdgFolder by itself would go straight from an unset variable to ~/Documents, so the
        // variable is tested first to give the user directories file its turn in between.
        if (!EnvAbsolute("XDG_DOCUMENTS_DIR").empty()) return XdgFolder("XDG_DOCUMENTS_DIR", "Documents");
        if (std::string documents = UserDirsDocuments(); !documents.empty()) return documents;
        return XdgFolder("XDG_DOCUMENTS_DIR", "Documents");
    default:
        return {};
    }
}

std::string GetConfigHomeFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string GetCacheHomeFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string GetStateHomeFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::string ProgramFolder() {
    {
        std::lock_guard lock(gOverrideLock);
        if (!gProgramFolderOverride.empty()) return gProgramFolderOverride;
    }
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : AppendBackslash(exe.parent_path().string());
}

void SetProgramFolderOverride(std::string_view folder) {
    std::lock_guard lock(gOverrideLock);
    gProgramFolderOverride = AppendBackslash(folder);
}

std::string LanguageFolder() { return ProgramFolder() + "Language/"; }

std::string DataFolder() {
    // Fetched before the lock below is taken: ProgramFolder locks the same non-recursive mutex and
    // would deadlock under it.
    const std::string program = ProgramFolder();
    {
        std::lock_guard lock(gOverrideLock);
        if (!gProgramFolderOverride.empty()) return program;
    }
    std::error_code error;
    // Every build and install holds the deep-sky file.
    if (program.empty() || fs::is_regular_file(program + "velmori6.dat", error)) return program;
    // Resolves links and any .. in the joined path and tolerates missing parts, so the file test
    // that follows decides whether this folder is used.
    const fs::path installed = fs::weakly_canonical(fs::path(program) / VELMORIX_DATA_FROM_PROGRAM, error);
    if (!error && fs::is_regular_file(installed / "velmori6.dat", error)) return AppendBackslash(installed.string());
    return AppendBackslash(VELMORIX_DATA_FOLDER);
}

std::string GetConfigFolder(std::string_view name) {
    const std::string portable = ProgramFolder() + "Config/";
    std::error_code error;
    // The presence of this folder alone selects the portable layout: it is not created here, and
    // name is not added to it.
    if (fs::is_directory(portable, error)) return portable;
    const std::string base = GetSpecialFolder(CSIDL_LOCAL_APPDATA);
    if (base.empty()) return {};
    const std::string folder = base + std::string(name) + "/";
    CreateFolder(folder);
    return folder;
}

std::string GetDocumentsFolder(std::string_view name) {
    const std::string base = GetSpecialFolder(CSIDL_COMMON_DOCUMENTS);
    if (base.empty()) return {};
    const std::string folder = base + std::string(name) + "/";
    CreateFolder(folder);
    return folder;
}

std::string ForceSubfolder(const std::string& folder, std::string_view sub) {
    const std::string out = folder + std::string(sub) + "/";
    CreateFolder(out);
    return out;
}

std::string MakePrivateFolder(const std::string& parent, std::string_view prefix) {
    // mkdtemp replaces the six X in place, so it needs a writable, zero-terminated buffer, and
    // pattern holds the real name afterwards.
    std::string pattern = AppendBackslash(parent) + std::string(prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern + "/";
}
