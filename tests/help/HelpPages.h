#pragma once
// The program's help pages as the source tree holds them: the page that help/program/QZ6_EN.hhp
// gives a context number, a page's title, and whether a title names a window's caption. For the
// tests that check each window's help against the page it opens.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// Context number -> page, from the "IDH_x=page" lines of [ALIAS] and the "#define IDH_x n" of [MAP].
inline std::map<int, std::string> HelpContextPages(const std::string& sourceTree) {
    std::ifstream in(sourceTree + "/help/program/QZ6_EN.hhp");
    std::map<std::string, std::string> aliases;
    std::map<int, std::string> pages;
    static const std::regex alias(R"(^(IDH_\w+)=(\S+)\s*$)"), number(R"(^#define\s+(IDH_\w+)\s+(\d+)\s*$)");
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_match(line, match, alias)) aliases[match[1]] = match[2];
        else if (std::regex_match(line, match, number) && aliases.count(match[1]))
            pages[std::stoi(match[2])] = aliases[match[1]];
    }
    return pages;
}

inline std::string HelpPageTitle(const std::string& sourceTree, const std::string& page) {
    std::ifstream in(sourceTree + "/help/program/" + page);
    std::ostringstream text;
    text << in.rdbuf();
    static const std::regex title("<title>([^<]+)</title>");
    std::smatch match;
    const std::string html = text.str();
    return std::regex_search(html, match, title) ? match[1].str() : std::string();
}

// The words of a text in lower case, "color" spelt "colour".
inline std::vector<std::string> HelpWords(const std::string& text) {
    std::vector<std::string> words(1);
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) words.back() += static_cast<char>(std::tolower(c));
        else if (!words.back().empty()) words.emplace_back();
    }
    if (words.back().empty()) words.pop_back();
    for (std::string& word : words)
        if (word.rfind("color", 0) == 0) word.insert(4, "u");
    return words;
}

// Whether every word of three letters or more of the caption's name (what comes before " - ",
// which names a method or an image) begins a word of the title, its first five letters at most
// ("Align" in "Aligning images", "Resize" in "Resizing").
inline bool TitleNamesCaption(const std::string& caption, const std::string& title) {
    const std::vector<std::string> titleWords = HelpWords(title);
    for (const std::string& word : HelpWords(caption.substr(0, caption.find(" - ")))) {
        if (word.size() < 3) continue;
        const size_t stem = std::min<size_t>(word.size(), 5);
        bool found = false;
        for (const std::string& other : titleWords) found = found || other.compare(0, stem, word, 0, stem) == 0;
        if (!found) return false;
    }
    return true;
}
