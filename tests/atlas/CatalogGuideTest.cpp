// Every catalogue the Preferences offer has its guide, and the guide's help page is in the help
// file's context map, named after the catalogue, with the files the notice says the atlas reads.
#include "atlas/uCatalogGuide.h"

#include "tests/help/HelpPages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {
const std::string kSourceTree = std::string(VELMORIX_DATA) + "/..";

std::string PageText(const std::string& page) {
    std::ifstream in(kSourceTree + "/help/program/" + page);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(CatalogGuide, EveryChoiceHasItsPageWithTheFilesTheAtlasReads) {
    const std::map<int, std::string> pages = HelpContextPages(kSourceTree);
    ASSERT_TRUE(pages.count(kCataloguesHelpContext));
    const std::string overview = PageText(pages.at(kCataloguesHelpContext));
    // Catalogue 1: GSC 1.1, UCAC 2/3, UCAC 4; catalogue 2: USNO SA, USNO A, USNO B online, APASS.
    for (const auto& [catalogue, choices] : {std::pair{1, 3}, std::pair{2, 4}}) {
        EXPECT_EQ(FindCatalogGuide(catalogue, 0), nullptr);
        EXPECT_EQ(FindCatalogGuide(catalogue, choices + 1), nullptr);
        for (int format = 1; format <= choices; ++format) {
            const TCatalogGuide* guide = FindCatalogGuide(catalogue, format);
            ASSERT_NE(guide, nullptr) << catalogue << " " << format;
            SCOPED_TRACE(guide->Name);
            ASSERT_TRUE(pages.count(guide->HelpContext));
            const std::string page = pages.at(guide->HelpContext);
            const std::string name = guide->Name;
            EXPECT_NE(HelpPageTitle(kSourceTree, page).find(name.substr(0, name.find(' '))), std::string::npos);
            EXPECT_NE(overview.find("href=\"" + page + "\""), std::string::npos);
            const std::string text = PageText(page);
            static const std::regex file(R"(\b(\w+\.(cat|acc|da|unf)|z\d{3}|u4b|UCAC3B)\b|\.csv)");
            const std::string files = guide->Files;
            for (auto it = std::sregex_iterator(files.begin(), files.end(), file); it != std::sregex_iterator(); ++it)
                EXPECT_NE(text.find(it->str()), std::string::npos) << it->str();
        }
    }
}

TEST(CatalogGuide, TheNoticeNamesEachMissingCatalogueAndWhatIsShownInstead) {
    const std::string both = MissingCatalogueNotice({{1, 3, "/data/ucac4/"}, {2, 4, ""}}, 11.5);
    for (const char* part : {"Catalog 1, UCAC4, was not found in the folder /data/ucac4/.", "z001 to z900",
                             "Catalog 2, APASS, was not found: no folder is set", ".csv", "magnitude 9.4",
                             "Tycho-2", "magnitude 11.5"})
        EXPECT_NE(both.find(part), std::string::npos) << part << "\n" << both;
    EXPECT_LT(both.find("UCAC4"), both.find("APASS"));
    // Without the plate-solving file only the bright stars are promised.
    EXPECT_EQ(MissingCatalogueNotice({{1, 1, "/gsc/"}}, 0).find("Tycho-2"), std::string::npos);
    EXPECT_EQ(MissingCatalogueNotice({}, 11.5), "");
    EXPECT_EQ(MissingCatalogueNotice({{1, 9, "/x/"}}, 11.5), "");
}
