#pragma once
// A log session of the test's own at the level it needs, closed afterwards with the level put
// back, and the lines written to it without their time stamps ("warning camera: ...").
#include "core/LibLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

class TTestLogSession {
public:
    explicit TTestLogSession(const std::string& folder, TLogLevel level = TLogLevel::Debug) : previous_(GetLogLevel()) {
        EXPECT_TRUE(OpenLogSession(folder));
        SetLogLevel(level);
    }
    ~TTestLogSession() {
        SetLogLevel(previous_);
        CloseLogSession();
    }
    TTestLogSession(const TTestLogSession&) = delete;
    TTestLogSession& operator=(const TTestLogSession&) = delete;

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream file(LogSessionFile());
        for (std::string line; std::getline(file, line);) {
            const size_t stamp = line.find(' ');
            lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 1));
        }
        return lines;
    }
    // The lines that hold the text.
    std::vector<std::string> With(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    int Count(const std::string& text) const { return static_cast<int>(With(text).size()); }

private:
    TLogLevel previous_;
};
