/*
 * Sorts out the parameters of a start. StartRequest has to be asked first, because
 * CommandLineFileNames would take a leading --help as a file name. The names it returns can then
 * be joined to a folder by AbsoluteFileNames.
 */
#include "app/uCommandLine.h"

TStartRequest StartRequest(const std::vector<std::string>& parameters) {
    if (parameters.empty()) return TStartRequest::Program;
    // Just the first parameter is tested, so in "a.fits --help" the second one is a file name.
    if (parameters[0] == "--version") return TStartRequest::Version;
    if (parameters[0] == "--help") return TStartRequest::Help;
    return TStartRequest::Program;
}

// VELMORIX_VERSION has to be a string literal, since the two are joined at compile time.
std::string VersionText() { return "velmorix " VELMORIX_VERSION; }

std::string UsageText() {
    return "Usage: velmorix [--] [FILE...]\n"
           "       velmorix --help | --version\n"
           "\n"
           "Opens each FILE (FITS, PNG, TIFF, JPEG, BMP, TGA, camera RAW, AVI and more) in a window\n"
           "of its own. While Velmorix already runs on the same display, a second start hands its\n"
           "files to the running program.\n"
           "\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n"
           "  --         every later parameter is a file name\n"
           "\n"
           "Qt's own options (-platform, -display, ...) are taken as by every Qt program.\n";
}

std::vector<std::string> CommandLineFileNames(const std::vector<std::string>& parameters) {
    std::vector<std::string> names;
    // The test needs exactly one parameter, so "-- lang" still names a file called lang.
    if (IsLanguageDebugStart(parameters)) return names;
    const bool marked = !parameters.empty() && parameters[0] == "--";
    // Only a leading "--" is skipped; a second one counts as a name.
    for (size_t i = marked ? 1 : 0; i < parameters.size(); ++i)
        if (!parameters[i].empty()) names.push_back(parameters[i]);
    return names;
}

std::vector<std::string> AbsoluteFileNames(const std::vector<std::string>& names, const std::string& folder) {
    std::vector<std::string> result;
    result.reserve(names.size());
    for (const std::string& name : names) {
        if (name.starts_with('/') || folder.empty()) {
            result.push_back(name);
        } else {
            // "a.fits" becomes "/data/a.fits" in "/data" and "/a.fits" in "/"; parts such as ".."
            // stay as they are.
            result.push_back(folder.ends_with('/') ? folder + name : folder + "/" + name);
        }
    }
    return result;
}

bool IsLanguageDebugStart(const std::vector<std::string>& parameters) {
    return parameters.size() == 1 && parameters[0] == "lang";
}
