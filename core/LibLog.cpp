#include "core/LibLog.h"

#include "core/LibFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSessionPrefix = "velmorix-";
constexpr std::string_view kSessionSuffix = ".log";
// The session file of the process, so that the plug-in's own copy of this code writes into the
// host's file instead of starting a second one.
constexpr const char* kSessionVariable = "VELMORIX_LOG_FILE";
// The level the host chose, for the same reason: the plug-in's and the drivers' copies take it.
constexpr const char* kLevelVariable = "VELMORIX_LOG_LEVEL";

// Below 0 until set or taken from the process's variable on first use.
std::atomic<int> gLevel{-1};

int CurrentLevel() {
    const int level = gLevel.load(std::memory_order_relaxed);
    if (level >= 0) return level;
    const char* text = std::getenv(kLevelVariable);
    const TLogLevel inherited = ParseLogLevel(text != nullptr ? text : "").value_or(TLogLevel::Info);
    int unset = -1;
    gLevel.compare_exchange_strong(unset, static_cast<int>(inherited), std::memory_order_relaxed);
    return gLevel.load(std::memory_order_relaxed);
}

struct TSession {
    std::mutex lock;
    int fd = -1;
    std::string path;
    bool tried = false; // a lazy open is tried once, so a read-only state folder costs one attempt
};

TSession& Session() {
    static TSession session;
    return session;
}

bool IsSessionName(const std::string& name) {
    return name.size() > kSessionPrefix.size() + kSessionSuffix.size() && name.starts_with(kSessionPrefix) &&
           name.ends_with(kSessionSuffix);
}

// The oldest session files of folder beyond keep, never the file just made.
void RemoveOldSessions(const std::string& folder, const std::string& current, std::size_t keep) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsSessionName(name) && name != current && it->is_regular_file(error)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const std::size_t others = keep > 0 ? keep - 1 : 0;
    for (std::size_t i = 0; i + others < names.size(); ++i) fs::remove(fs::path(folder) / names[i], error);
}

std::string UtcStamp(const char* format, bool millis) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    std::size_t length = std::strftime(text, sizeof text, format, &utc);
    if (millis) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        length += static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(ms)));
    }
    return std::string(text, length);
}

int OpenAppend(const std::string& path, int extraFlags) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | extraFlags, 0600);
}

bool OpenSessionLocked(TSession& session, const std::string& folder, std::size_t keep) {
    if (session.fd >= 0) ::close(session.fd);
    session.fd = -1;
    session.path.clear();
    session.tried = true;
    if (folder.empty()) return false;
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string base = AppendBackslash(folder) + std::string(kSessionPrefix) + UtcStamp("%Y%m%d-%H%M%S", false) +
                             "-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100 && session.fd < 0; ++attempt) {
        const std::string path = base + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + std::string(kSessionSuffix);
        session.fd = OpenAppend(path, O_EXCL);
        if (session.fd >= 0) session.path = path;
        else if (errno != EEXIST) break;
    }
    if (session.fd < 0) return false;
    RemoveOldSessions(AppendBackslash(folder), fs::path(session.path).filename().string(), keep);
    ::setenv(kSessionVariable, session.path.c_str(), 1);
    return true;
}

void WriteAll(int fd, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a full disk loses the line, never the program
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string_view LogLevelName(TLogLevel level) {
    switch (level) {
    case TLogLevel::Debug: return "debug";
    case TLogLevel::Info: return "info";
    case TLogLevel::Warning: return "warning";
    case TLogLevel::Error: return "error";
    }
    return "?";
}

std::string_view LogCategoryName(TLogCategory category) {
    static constexpr std::string_view names[] = {"general", "serial", "indi",  "alpaca",      "camera",
                                                 "mount",   "focuser", "wheel", "guide",       "files",
                                                 "calibration", "solving", "scripts"};
    const auto index = static_cast<std::size_t>(category);
    return index < std::size(names) ? names[index] : "?";
}

std::optional<TLogLevel> ParseLogLevel(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (TLogLevel level : {TLogLevel::Debug, TLogLevel::Info, TLogLevel::Warning, TLogLevel::Error})
        if (lower == LogLevelName(level)) return level;
    return std::nullopt;
}

void SetLogLevel(TLogLevel level) {
    gLevel.store(static_cast<int>(level), std::memory_order_relaxed);
    ::setenv(kLevelVariable, std::string(LogLevelName(level)).c_str(), 1);
}

TLogLevel GetLogLevel() { return static_cast<TLogLevel>(CurrentLevel()); }

bool LogEnabled(TLogLevel level) { return static_cast<int>(level) >= CurrentLevel(); }

void LogLine(TLogCategory category, TLogLevel level, std::string_view text) {
    if (!LogEnabled(level)) return;
    std::string line = UtcStamp("%Y-%m-%dT%H:%M:%S", true);
    line += ' ';
    line += LogLevelName(level);
    line += ' ';
    line += LogCategoryName(category);
    line += ": ";
    const std::size_t start = line.size();
    line += text;
    for (std::size_t i = start; i < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7F) line[i] = ' ';
    line += '\n';
    TSession& session = Session();
    std::lock_guard lock(session.lock);
    if (session.fd < 0 && !session.tried) {
        session.tried = true;
        const char* shared = std::getenv(kSessionVariable);
        if (shared != nullptr && shared[0] == '/') {
            session.fd = OpenAppend(shared, 0);
            if (session.fd >= 0) session.path = shared;
        }
        if (session.fd < 0) OpenSessionLocked(session, LogFolder(), kLogSessionsKept);
    }
    if (session.fd >= 0) WriteAll(session.fd, line);
}

std::string LogFolder() {
    const std::string state = GetStateHomeFolder();
    return state.empty() ? std::string() : state + "velmorix/";
}

bool OpenLogSession(const std::string& folder, std::size_t keep) {
    TSession& session = Session();
    std::lock_guard lock(session.lock);
    return OpenSessionLocked(session, folder, keep);
}

std::string LogSessionFile() {
    TSession& session = Session();
    std::lock_guard lock(session.lock);
    return session.path;
}

void CloseLogSession() {
    TSession& session = Session();
    std::lock_guard lock(session.lock);
    if (session.fd >= 0) ::close(session.fd);
    const char* shared = std::getenv(kSessionVariable);
    if (shared != nullptr && shared == session.path) ::unsetenv(kSessionVariable);
    session.fd = -1;
    session.path.clear();
    session.tried = false;
}
