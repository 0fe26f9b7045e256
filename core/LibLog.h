#pragma once
// The program's log, one file per session that a user can send: every line carries its time,
// level and category, and reaches the file when it is logged (one write per line, no buffer of
// ours), so a killed or crashed program still leaves its last line. Sessions live in
// $XDG_STATE_HOME/velmorix/ (default ~/.local/state/velmorix/); opening one keeps the newest
// ten. Safe from any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class TLogLevel : int { Debug, Info, Warning, Error };

// Who wrote a line: one category per device family, and the files, calibration, solving and
// script work.
enum class TLogCategory : int {
    General,
    Serial,
    Indi,
    Alpaca,
    Camera,
    Mount,
    Focuser,
    Wheel,
    Guide,
    Files,
    Calibration,
    Solving,
    Scripts,
};

inline constexpr std::size_t kLogSessionsKept = 10;

std::string_view LogLevelName(TLogLevel level);
std::string_view LogCategoryName(TLogCategory category);
// "debug", "info", "warning" or "error", any case; nothing for other texts.
std::optional<TLogLevel> ParseLogLevel(std::string_view text);

// Lines below the level are dropped; Info by default, or the level set in the process by another
// copy of this code (the plug-in and the camera drivers take the program's).
void SetLogLevel(TLogLevel level);
TLogLevel GetLogLevel();
bool LogEnabled(TLogLevel level);

// Writes one line; line breaks and control characters of text become spaces. The session file
// is opened on the first line that passes the level, in LogFolder(), when no session is open.
void LogLine(TLogCategory category, TLogLevel level, std::string_view text);
inline void LogDebug(TLogCategory category, std::string_view text) { LogLine(category, TLogLevel::Debug, text); }
inline void LogInfo(TLogCategory category, std::string_view text) { LogLine(category, TLogLevel::Info, text); }
inline void LogWarning(TLogCategory category, std::string_view text) { LogLine(category, TLogLevel::Warning, text); }
inline void LogError(TLogCategory category, std::string_view text) { LogLine(category, TLogLevel::Error, text); }

// $XDG_STATE_HOME (default ~/.local/state) + "velmorix/"; empty without a home folder.
std::string LogFolder();
// Opens a new session file in folder (made when missing) and removes the oldest session files
// there beyond keep; false when the file cannot be made (lines are then dropped). A session
// already open in this process is closed first.
bool OpenLogSession(const std::string& folder, std::size_t keep = kLogSessionsKept);
// The open session's file, empty when none is open.
std::string LogSessionFile();
void CloseLogSession();
