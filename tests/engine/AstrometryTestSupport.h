#pragma once
// Reference values of the astrometry tests (tests/data/astrometry, made by its script with astropy)
// and a private temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

inline std::string AstrometryDataPath(const std::string& name) {
    return std::string(VELMORIX_TEST_DATA) + "/astrometry/" + name;
}

// The lines of a values file split at blanks.
inline std::vector<std::vector<std::string>> ReadValueLines(const std::string& name) {
    std::ifstream in(AstrometryDataPath(name));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        if (!words.empty()) lines.push_back(words);
    }
    return lines;
}

class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorix-astro-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern + "/";
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
