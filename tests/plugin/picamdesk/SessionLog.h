#pragma once
// A log session of the test's own at debug level in a folder it names, closed with the level put
// back; its text read whole.
#include "core/LibLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

struct TSessionLog {
    TLogLevel previous = GetLogLevel();
    explicit TSessionLog(const std::string& folder) {
        EXPECT_TRUE(OpenLogSession(folder));
        SetLogLevel(TLogLevel::Debug);
    }
    ~TSessionLog() {
        CloseLogSession();
        SetLogLevel(previous);
    }
    TSessionLog(const TSessionLog&) = delete;
    TSessionLog& operator=(const TSessionLog&) = delete;
    std::string Text() const {
        std::ifstream file(LogSessionFile());
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    bool Has(const std::string& part) const { return Text().find(part) != std::string::npos; }
};
