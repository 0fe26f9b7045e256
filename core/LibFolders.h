#pragma once
// Where the program finds and keeps its files. Folder texts end in "/".
//   program folder        the folder of the executable (read-only)
//   language folder       program folder + "Language/"
//   data folder           the program folder when the data lies beside the program (the build
//                         tree) or the program folder is overridden; else the installed data
//                         folder reached from the program folder (a staged or moved install
//                         finds its own); else the installed data folder built in
//   configuration folder  program folder + "Config/" when it exists (a portable installation),
//                         else $XDG_DATA_HOME (default ~/.local/share) + name + "/"
//   documents folder      $XDG_DOCUMENTS_DIR, else the documents folder of the user's XDG user
//                         directories (user-dirs.dirs), else ~/Documents; + name + "/"
#include <string>
#include <string_view>

// The folder name of the product under the per-user and documents folders.
inline constexpr std::string_view kProductFolderName = "Velmorix";

// The shell folders the program asks for, by the identifiers its callers use.
enum : int { CSIDL_LOCAL_APPDATA = 0x1C, CSIDL_COMMON_DOCUMENTS = 0x2E };

// The path with the folder delimiter "/" added when its last character is not one; an empty
// path stays empty.
std::string AppendBackslash(std::string_view path);
// The shell folder with a trailing "/"; empty when it cannot be found (no home folder, or an
// unknown identifier). XDG variables that are not absolute paths are ignored.
std::string GetSpecialFolder(int csidl);

// $XDG_CONFIG_HOME (default ~/.config) with a trailing "/"; empty without a home folder.
std::string GetConfigHomeFolder();
// $XDG_CACHE_HOME (default ~/.cache) with a trailing "/"; empty without a home folder.
std::string GetCacheHomeFolder();
// $XDG_STATE_HOME (default ~/.local/state) with a trailing "/"; empty without a home folder.
std::string GetStateHomeFolder();

// The folder of the running executable (from /proc/self/exe), or the test override.
std::string ProgramFolder();
// Test hook: makes ProgramFolder return folder (with "/" added); an empty text removes it.
void SetProgramFolderOverride(std::string_view folder);
std::string LanguageFolder();
// The read-only data: catalogues, world map, plate-solving catalogue, help file and manual.
std::string DataFolder();

// Created with all missing parents when missing; creation failures are not reported, so the
// folder returned may not exist.
std::string GetConfigFolder(std::string_view name);
std::string GetDocumentsFolder(std::string_view name);
// folder (ending in "/") + sub + "/", created when missing.
std::string ForceSubfolder(const std::string& folder, std::string_view sub);
// A new owner-only folder inside parent (ending in "/"), its name prefix + six random characters,
// with a trailing "/"; empty when it cannot be made (a missing or read-only parent).
std::string MakePrivateFolder(const std::string& parent, std::string_view prefix);
