#pragma once
// The program-wide language table: every visible text is written in English and looked up here
// when a translation file is loaded. With the "lang" debug mode, texts that the table cannot
// translate are collected and written to "missing.txt" in the configuration folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kMissingStringsFileName = "missing.txt";

// "QLng6_" + code + ".ini".
std::string LanguageFileName(std::string_view code);

// 7 + sum over the UTF-16 units i of (13 i + 79) x (the low 8 bits of unit i), 32-bit.
uint32_t LangHash(std::string_view text);

// Replaces the table by the file's Name=Value lines ("^p" becomes CR LF) when the file exists;
// false, with the table unchanged, when it does not.
bool LoadLanguage(const std::string& fileName);
// Empties the table (every text stays English).
void ClearLanguage();
size_t LanguageLineCount();

// The translation (at most 100 characters), or the text itself; the last matching line wins.
// An empty text is never looked up.
void TranslateText(std::string_view text, std::string& result);
std::string TranslateString(std::string_view text);
// In place, in a zero-terminated buffer of capacity bytes; a translation that does not fit is
// cut at a character boundary.
void TranslateBuffer(char* buffer, size_t capacity);

void StartMissingLog();
void StopMissingLog();
// Writes the list to "missing.txt" in the configuration folder (a failed write is reported),
// frees it and switches logging off; writes nothing when nothing was logged.
void SaveMissingStrings();
