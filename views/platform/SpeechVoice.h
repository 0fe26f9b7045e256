#pragma once
// The speech voice "SAPI.SpVoice" over the system's text-to-speech engine. Members: Rate (-10..10),
// Volume (0..100), Speak (text, flags: 1 returns at once, 2 stops what is being said first) and
// WaitUntilDone (milliseconds) -> true when nothing is being said any more.
#include "views/platform/Automation.h"

#include <QString>

inline constexpr const char* kSpeechVoiceId = "SAPI.SpVoice";

// Null when the engine (empty: the system's default) is missing or cannot start.
std::unique_ptr<TAutomationObject> CreateSpeechVoice(const QString& engine = {});
