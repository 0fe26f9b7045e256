#pragma once
// A private home for a test: HOME points into a fresh temporary folder, the XDG variables are
// cleared, the program folder is a temporary "prog" folder, and a message-box handler keeps
// the texts shown. Everything is restored and removed afterwards.
#include "core/LibFolders.h"
#include "core/LibIni.h"
#include "core/LibUiHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

class TTempHome {
public:
    TTempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorix-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root = pattern + "/";
        home = root + "home/";
        program = root + "prog/";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(program);
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("HOME", home.c_str(), 1);
        SetProgramFolderOverride(program);
        previousHandler_ = SetMessageBoxHandler([this](const std::string&, const std::string& text, int) {
            messages.push_back(text);
            return IDOK;
        });
    }
    ~TTempHome() {
        SetMessageBoxHandler(previousHandler_);
        SetProgramFolderOverride("");
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i]) ::setenv(kVariables[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kVariables[i]);
        }
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TTempHome(const TTempHome&) = delete;
    TTempHome& operator=(const TTempHome&) = delete;

    // The per-user configuration folder while XDG_DATA_HOME is unset.
    std::string DataFolder() const { return home + ".local/share/Velmorix/"; }

    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static void WriteLines(const std::string& path, const TStringLines& lines) {
        std::string bytes;
        for (const std::string& line : lines) bytes += line + "\r\n";
        WriteBytes(path, bytes);
    }
    // Moves the file's time stamp an hour back, so that a rewrite would show.
    static std::filesystem::file_time_type AgeFile(const std::string& path) {
        const auto old = std::filesystem::last_write_time(path) - std::chrono::hours(1);
        std::filesystem::last_write_time(path, old);
        return old;
    }

    std::string root, home, program;
    std::vector<std::string> messages;

private:
    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"};
    std::vector<std::optional<std::string>> saved_;
    TMessageBoxHandler previousHandler_;
};
