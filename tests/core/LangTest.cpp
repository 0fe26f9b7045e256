#include "core/LibLang.h"

#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

namespace {

// A language file in the program's Language folder, loaded; the table is emptied afterwards.
struct TLoadedLanguage {
    explicit TLoadedLanguage(const TTempHome& t, const TStringLines& lines) {
        const std::string path = LanguageFolder() + LanguageFileName("DE");
        EXPECT_EQ(path, t.program + "Language/QLng6_DE.ini");
        std::string bytes = "\xEF\xBB\xBF";
        for (const std::string& line : lines) bytes += line + "\r\n";
        TTempHome::WriteBytes(path, bytes);
        EXPECT_TRUE(LoadLanguage(path));
    }
    ~TLoadedLanguage() {
        ClearLanguage();
        StopMissingLog();
    }
};

} // namespace

TEST(Lang, HashOfTheUtf16Units) {
    // 7 + sum of (13 i + 79) x (low 8 bits of unit i), worked by hand.
    EXPECT_EQ(LangHash(""), 7u);
    EXPECT_EQ(LangHash("Open"), 7u + 79 * 'O' + 92 * 'p' + 105 * 'e' + 118 * 'n');
    EXPECT_EQ(LangHash("\xC3\xA9"), 7u + 79 * 0xE9);                   // U+00E9
    EXPECT_EQ(LangHash("\xC4\x80"), 7u);                                // U+0100: low byte 0
    EXPECT_EQ(LangHash("\xF0\x9F\x98\x80"), 7u + 79 * 0x3D + 92 * 0x00); // U+1F600 = D83D DE00
}

TEST(Lang, ALanguageFileTranslatesWholeTextsOnly) {
    TTempHome t;
    const std::string longValue(150, 'x');
    TLoadedLanguage language(t, {"; German", "Open=\xC3\x96" "ffnen", "Line^pbreak=Zeile^pUmbruch", "Save=Erst",
                                 "Save=Sichern", "Long=" + longValue, "Empty="});
    EXPECT_EQ(LanguageLineCount(), 7u);
    const struct {
        std::string text, expected;
    } cases[] = {
        {"Open", "\xC3\x96" "ffnen"},
        {"Open file", "Open file"},
        {"open", "open"},
        {"Line\r\nbreak", "Zeile\r\nUmbruch"},
        {"Save", "Sichern"}, // the last matching line wins
        {"Long", std::string(100, 'x')},
        {"Empty", ""},
        {"", ""}, // never looked up, though the comment line has an empty name
        {"Unknown", "Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(TranslateString(c.text), c.expected) << c.text;

    char buffer[5] = "Open";
    TranslateBuffer(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "\xC3\x96" "ff"); // cut to fit, never inside a character
}

TEST(Lang, AMissingFileKeepsTheTable) {
    TTempHome t;
    TLoadedLanguage language(t, {"Open=Auf", "Close=Zu"});
    EXPECT_FALSE(LoadLanguage(LanguageFolder() + LanguageFileName("XX")));
    EXPECT_EQ(TranslateString("Open"), "Auf");
}

TEST(Lang, UntranslatedTextsAreLoggedOnceToTheConfigurationFolder) {
    TTempHome t;
    TLoadedLanguage language(t, {"Open=Auf", "Close=Zu"});
    TranslateString("Before logging");
    StartMissingLog();
    for (const char* text : {"Unknown", "Open", "Unknown", "Other"}) TranslateString(text);
    SaveMissingStrings();
    EXPECT_EQ(LoadUtf8Strings(t.DataFolder() + "missing.txt"), (TStringLines{"Unknown", "Other"}));
    TranslateString("After saving"); // logging is off again
    SaveMissingStrings();
    EXPECT_EQ(LoadUtf8Strings(t.DataFolder() + "missing.txt"), (TStringLines{"Unknown", "Other"}));
    EXPECT_FALSE(std::filesystem::exists(t.program + "missing.txt"));
}
