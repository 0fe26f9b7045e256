/*
 * Checks how annotation lines are kept as COMMENT cards in a FITS header. The expected results
 * come from two fixtures, a text file of lines and a FITS file written by Astropy, so the format
 * is not merely compared with itself. Further tests send a whole list through a header in memory
 * and through a saved file, and compare it item by item.
 */
#include "AnnotationTestSupport.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaFitsText.h"
#include "views/AnnotationList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

const std::string kFolder = std::string(VELMORIX_TEST_DATA) + "/annotations/";

std::vector<std::string> FixtureLines() {
    // A missing fixture gives an empty list here, not an error.
    std::ifstream in(kFolder + "annotations.lines", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Picks out the annotation cards, so that whatever else the two headers hold does not affect the
// comparison.
std::vector<std::string> AnnotationCards(const TFitsStrings& header) {
    std::vector<std::string> cards;
    for (const std::string& card : header)
        if (card.starts_with("COMMENT {ANNOTATE ")) cards.push_back(card);
    return cards;
}

} // namespace

TEST(AnnotationHeader, StoredFormMatchesTheHandWrittenLine) {
    const auto lines = FixtureLines();
    // Stops here if the count is wrong, since lines[1] below would otherwise read past the end.
    ASSERT_EQ(lines.size(), 4u);
    TAnnotation a;
    a.Kind = akEllipse;
    a.Text = "Orion Nebula, M 42 (caf\xC3\xA9) [NGC 1976] 100%\r\nnext line";
    a.FontName = "DejaVu Sans";
    a.FontSize = 12;
    a.FontStyle = 1;
    a.TextPosition = tpRight;
    a.Rect = {120, 80, 260, 190};
    a.TextColor = 0xFF0000;
    a.ShapeColor = 0x00FF00;
    a.LineWidth = 3;
    a.Transparency = 25;
    EXPECT_EQ(a.FormatLine(), lines[1]);
}

TEST(AnnotationHeader, CardsAreThoseAstropyWrites) {
    std::ifstream file(kFolder + "annotations.fits", std::ios::binary);
    TFitsStrings astropy;
    int blocks = 0;
    ASSERT_TRUE(ReadFitsHeader(astropy, file, blocks));

    const auto lines = FixtureLines();
    TFitsStrings ours;
    InitFitsHeader(ours);
    WriteAnnotationsToHeader(ours, lines);
    const auto cards = AnnotationCards(ours);
    EXPECT_EQ(cards.size(), 5u); // the second line takes two cards
    EXPECT_EQ(cards, AnnotationCards(astropy));

    std::vector<std::string> read;
    ReadAnnotationsFromHeader(astropy, read);
    TAnnotationList list;
    EXPECT_TRUE(list.LoadFromStrings(read));
    // Loading must not count as a change made by the user.
    EXPECT_FALSE(list.Modified);
    std::vector<std::string> saved;
    list.SaveToStrings(saved);
    // Reading and saving again must give back the very same lines, escapes and numbers included.
    EXPECT_EQ(saved, lines);
    EXPECT_EQ(list.Item(1)->Text, "Orion Nebula, M 42 (caf\xC3\xA9) [NGC 1976] 100%\r\nnext line");
}

TEST(AnnotationHeader, ListRoundTripsThroughTheHeader) {
    TAnnotationList source;
    ASSERT_TRUE(source.LoadFromStrings(FixtureLines()));
    std::vector<std::string> lines;
    source.SaveToStrings(lines);
    TFitsStrings header;
    InitFitsHeader(header);
    WriteAnnotationsToHeader(header, lines);
    // A second save replaces the cards instead of adding to them.
    WriteAnnotationsToHeader(header, lines);

    std::vector<std::string> read;
    ReadAnnotationsFromHeader(header, read);
    TAnnotationList back;
    EXPECT_TRUE(back.LoadFromStrings(read));
    // The loop indexes both lists by the source's count, so a shorter result has to stop the test
    // first.
    ASSERT_EQ(back.Count(), source.Count());
    for (int i = 0; i < source.Count(); ++i) ExpectSameAnnotation(*back.Item(i), *source.Item(i));
}

TEST(AnnotationHeader, ListRoundTripsThroughAFitsFile) {
    TAnnotationList source;
    ASSERT_TRUE(source.LoadFromStrings(FixtureLines()));
    std::vector<std::string> lines;
    source.SaveToStrings(lines);

    TQImage image;
    image.Allocate(32, 24, false);
    image.Fill(100);
    InitFitsHeader(image.Header());
    image.WriteGeometry();
    AddSaveKeys(image, lines);
    // The process id keeps test programs running at the same time from using one file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("velmorix-annot-" + std::to_string(::getpid()) + ".fit")).string();
    ASSERT_TRUE(SaveFitsFile(image, path));

    TQImage loaded;
    LoadFitsFile(loaded, path);
    // Removed before the next assertion, so that a failing one leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(loaded.StatusFlags & sfRecognised);
    std::vector<std::string> read;
    LoadAnnotationsFromHeader(loaded, read);
    TAnnotationList back;
    EXPECT_TRUE(back.LoadFromStrings(read));
    ASSERT_EQ(back.Count(), source.Count());
    for (int i = 0; i < source.Count(); ++i) ExpectSameAnnotation(*back.Item(i), *source.Item(i));

    // Saving again with no annotations takes their cards away.
    AddSaveKeys(loaded, {});
    // Emptied so that the lines read earlier cannot be mistaken for cards that are still there.
    read.clear();
    LoadAnnotationsFromHeader(loaded, read);
    EXPECT_TRUE(read.empty());
}
