#include "app/uCommandLine.h"

std::vector<std::string> SplitCommandLineFiles(const std::vector<std::string>& parameters) {
    std::vector<std::string> names;
    std::string text;
    for (const std::string& parameter : parameters) {
        text += parameter;
        if (text.find('.') != std::string::npos) {
            names.push_back(text);
            text.clear();
        } else {
            text += ' ';
        }
    }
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
