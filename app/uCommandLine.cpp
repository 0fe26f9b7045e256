#include "app/uCommandLine.h"

std::vector<std::string> CommandLineFileNames(const std::vector<std::string>& parameters) {
    std::vector<std::string> names;
    if (IsLanguageDebugStart(parameters)) return names;
    for (const std::string& parameter : parameters)
        if (!parameter.empty()) names.push_back(parameter);
    return names;
}

std::vector<std::string> AbsoluteFileNames(const std::vector<std::string>& names, const std::string& folder) {
    std::vector<std::string> result;
    result.reserve(names.size());
    for (const std::string& name : names) {
        if (name.starts_with('/') || folder.empty()) {
            result.push_back(name);
        } else {
            result.push_back(folder.ends_with('/') ? folder + name : folder + "/" + name);
        }
    }
    return result;
}

bool IsLanguageDebugStart(const std::vector<std::string>& parameters) {
    return parameters.size() == 1 && parameters[0] == "lang";
}
