#include "tests/help/HelpContextScan.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// The calls that carry a context number and the place of the number among their arguments.
// F1 reaches the context of the calls that give the window its context.
struct THelpCall {
    const char* name;
    size_t argument;
    bool key;
};
constexpr THelpCall kHelpCalls[] = {
    {"ShowHelpContext", 0, false}, {"NewButtonRow", 1, true},  {"FinishDialog", 2, true},
    {"TLiveFilterForm", 3, true},  {"AddPreviewRow", 2, true}, {"SetHelpContext", 1, true},
};

// Parameters through which a number only passes on its way; the number is found at the caller.
bool IsPassedOn(const std::string& argument) {
    static const std::regex passed(R"(context|helpTopic|helpContext_?|static_cast<int32_t>\(p1\)|(const )?int &?\w+)");
    return std::regex_match(argument, passed);
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The arguments of the call whose "(" is at open, split at the top-level commas; none when the
// brackets do not close.
std::vector<std::string> Arguments(const std::string& text, size_t open) {
    std::vector<std::string> arguments;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\' && i + 1 < text.size()) current += text[i++];
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            if (depth == 0) {
                if (!Trim(current).empty() || !arguments.empty()) arguments.push_back(Trim(current));
                return arguments;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            arguments.push_back(Trim(current));
            current.clear();
            continue;
        }
        current += c;
    }
    return {};
}

// The numbers an argument stands for: a literal, a choice between two, or a named constant of the file.
void Resolve(const std::string& file, const std::string& text, const std::string& argument, THelpContextScan& scan) {
    static const std::regex number(R"(\d+)");
    static const std::regex choice(R"(([^?]+)\?([^:]+):(.+))");
    static const std::regex name(R"([A-Za-z_]\w*)");
    if (IsPassedOn(argument)) return;
    std::smatch parts;
    if (std::regex_match(argument, number)) {
        scan.contexts.insert(std::stoi(argument));
        return;
    }
    if (std::regex_match(argument, parts, choice)) {
        Resolve(file, text, Trim(parts[2].str()), scan);
        Resolve(file, text, Trim(parts[3].str()), scan);
        return;
    }
    if (std::regex_match(argument, name) &&
        std::regex_search(text, parts, std::regex("constexpr int " + argument + R"( = (\d+);)"))) {
        scan.contexts.insert(std::stoi(parts[1].str()));
        return;
    }
    scan.unknown.push_back(file + ": " + argument);
}

} // namespace

void ScanHelpSource(const std::string& file, const std::string& text, THelpContextScan& scan) {
    for (const THelpCall& call : kHelpCalls) {
        const std::regex at(std::string(R"((^|[^\w~:])(\w+::)?)") + call.name + R"(\s*\()");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), at); it != std::sregex_iterator(); ++it) {
            const size_t open = static_cast<size_t>(it->position(0) + it->length(0) - 1);
            const std::vector<std::string> arguments = Arguments(text, open);
            if (arguments.size() <= call.argument) continue;
            THelpContextScan one;
            Resolve(file, text, arguments[call.argument], one);
            scan.contexts.insert(one.contexts.begin(), one.contexts.end());
            if (call.key) scan.keyContexts.insert(one.contexts.begin(), one.contexts.end());
            scan.unknown.insert(scan.unknown.end(), one.unknown.begin(), one.unknown.end());
        }
    }
    // The plug-in asks the host: callback(HOST_HELP_CONTEXT, number, ...).
    static const std::regex host(R"(HOST_HELP_CONTEXT\s*,\s*([^,)]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), host); it != std::sregex_iterator(); ++it)
        Resolve(file, text, Trim((*it)[1].str()), scan);
}

THelpContextScan ScanHelpContexts(const std::vector<std::string>& folders) {
    THelpContextScan scan;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            ScanHelpSource(entry.path().string(), text.str(), scan);
        }
    }
    return scan;
}
