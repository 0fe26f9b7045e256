/*
 * Checks the one-line text form of an annotation in both directions: FormatLine writes it,
 * ParseLine reads it back and answers false for a line it cannot complete. Most tests format an
 * annotation, parse the result into a fresh one and compare the two. The logo tests also need
 * picture files in a folder shared by the whole run, so their fixture empties it after each test.
 */
#include "AnnotationTestSupport.h"

#include "views/Annotation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The nine numbers that end a line: four for Rect, the text colour, the shape colour, two more,
// and Transparency last. The leading blank parts them from the kind or from "]".
constexpr const char* kDefaultNumbers = " 100 100 200 150 14211256 14211256 2 1 0";

// The annotation is returned even when parsing fails, so that a test can look at what was kept.
std::unique_ptr<TAnnotation> Parsed(const std::string& line, bool expected = true) {
    auto a = std::make_unique<TAnnotation>();
    EXPECT_EQ(a->ParseLine(line), expected) << line;
    return a;
}

} // namespace

TEST(AnnotationFormat, DefaultLinesAreExact) {
    TAnnotation a;
    // Without text the line has neither ">" nor a font section; setting Text adds both.
    EXPECT_EQ(a.FormatLine(), std::string("06") + kDefaultNumbers);
    a.Text = "M 42";
    EXPECT_EQ(a.FormatLine(), std::string("06>M 42[Arial#10 0 0]") + kDefaultNumbers);
}

TEST(AnnotationFormat, StoredFormOfSpecialCharacters) {
    struct Case {
        const char* text;
        const char* stored;
    };
    // Characters up to FF become "%" and two hex digits, larger ones "%u" and four, so U+20AC
    // gives %u20AC. "%" is itself escaped, or a text such as "%25" would change on reading.
    // Brackets, ">" and "#" stay as they are, so the reader has to tell them from the line's own
    // marks.
    const Case cases[] = {
        {"caf\xC3\xA9", "caf%E9"},
        {"100%", "100%25"},
        {"a\r\nb", "a%0D%0Ab"},
        {"\xE2\x82\xAC 5", "%u20AC 5"},
        {"[x] > #1", "[x] > #1"},
    };
    for (const Case& c : cases) {
        TAnnotation a;
        a.Text = c.text;
        EXPECT_EQ(a.FormatLine(), std::string("06>") + c.stored + "[Arial#10 0 0]" + kDefaultNumbers);
        ExpectSameAnnotation(*Parsed(a.FormatLine()), a);
    }
}

TEST(AnnotationFormat, EveryKindRoundTrips) {
    const char* texts[] = {"", "M 42", "NGC 1976 ]>[#%", "line 1\nline 2", "\xC3\xA9t\xC3\xA9", "\xF0\x9D\x9B\xBC"};
    // Values are derived from the kind so that swapped or dropped fields show up. Kind 3, for
    // example, gets Rect {-15, 303, 6, -7}, the two-line text, Sections 47 and Transparency 15.
    for (int kind = 0; kind <= 17; ++kind) {
        if (kind == akLogo) continue; // needs the logo folder, below
        TAnnotation a;
        a.Kind = static_cast<uint8_t>(kind);
        a.Rect = {-5 * kind, 300 + kind, 2 * kind, -7};
        a.Text = texts[kind % std::size(texts)];
        a.TextColor = 0xFF0000u + kind;
        a.ShapeColor = 0x00FF00u * (kind % 2);
        a.LineWidth = 1 + kind;
        a.Sections = 50 - kind;
        a.Transparency = 5 * kind;
        // Kinds 0, 6 and 12 get the empty text. Their lines have no font section, so font values
        // set here would be lost and the comparison would fail.
        if (!a.Text.empty()) {
            a.FontName = "DejaVu Sans";
            a.FontSize = 6 + kind;
            a.FontStyle = kind % 4;
            a.TextPosition = static_cast<uint8_t>(kind % 6);
        }
        ExpectSameAnnotation(*Parsed(a.FormatLine()), a);
    }
}

TEST(AnnotationFormat, WithoutTextFontComesBackAsDefault) {
    TAnnotation a;
    a.FontName = "Courier";
    a.FontSize = 20;
    a.TextPosition = tpRight;
    // Text is empty, so Courier, 20 and tpRight are never written and the fresh annotation keeps
    // its defaults.
    auto back = Parsed(a.FormatLine());
    EXPECT_EQ(back->FontName, "Arial");
    EXPECT_EQ(back->FontSize, 10);
    EXPECT_EQ(back->TextPosition, tpTop);
}

TEST(AnnotationFormat, NumbersAreRoundedAndTrailingTextIgnored) {
    // Halves go to the even neighbour: 10.5 gives 10, 100.5 gives 100 but 101.5 gives 102. "-2,5"
    // with a comma counts as one number and gives -2, so the 7 still lands in the fourth place.
    auto a = Parsed("03>R[Arial#10.5 1 2] 100.5 101.5 -2,5 7 255 65280 3 4 50              ");
    EXPECT_EQ(a->Kind, akRuler);
    EXPECT_EQ(a->FontSize, 10);
    EXPECT_EQ(a->Rect, (TAnnotRect{100, 102, -2, 7}));
    EXPECT_EQ(a->TextColor, 255u);
    EXPECT_EQ(a->ShapeColor, 65280u);
    EXPECT_EQ(a->Transparency, 50);
}

TEST(AnnotationFormat, IncompleteLinesAnswerFalse) {
    // A line without text needs the kind and nine more numbers, so the third one is two short.
    // 4294967296 is 2 to the power 32, the first value too large for a colour.
    const char* lines[] = {
        "06 ",                                        // three characters
        "abcd efgh",                                  // no number at all
        "06 100 100 200 150 1 2 3",                   // eight numbers
        "06>M 42[Arial 10 0 0] 1 2 3 4 5 6 7 8 9",    // no "#"
        "06>M 42[Arial#10 0] 1 2 3 4 5 6 7 8 9",      // two font numbers
        "06>M 42 Arial#10 0 0] 1 2 3 4 5 6 7 8 9",    // no "["
        "06>M 42[Arial#10 0 0 1 2 3 4 5 6 7 8 9",     // no "]"
        "123 100 100 200 150 1 2 3 4 5",              // a kind beyond its two digits
        "\xD3\xCF 40650 100 100 200 150 1 2 3 4 5",    // the same, after bytes that are no number
        "06 100 100 200 150 -10 2 3 4 5",             // a colour below zero
        "06 100 100 200 150 1 4294967296 3 4 5",      // a colour beyond 32 bits
    };
    for (const char* line : lines) Parsed(line, false);
}

TEST(AnnotationFormat, FailureKeepsWhatWasReadBefore) {
    auto early = Parsed("abcd", false);
    ExpectSameAnnotation(*early, TAnnotation());

    // Fields are stored as they are read: kind and text are already set when the missing "#" stops
    // the parse, while font and Rect keep their defaults. A false answer therefore does not mean
    // an unchanged annotation.
    auto late = Parsed("02>M 42[Courier 10 0 0] 1 2 3 4 5 6 7 8 9", false);
    EXPECT_EQ(late->Kind, akArrow);
    EXPECT_EQ(late->Text, "M 42");
    EXPECT_EQ(late->FontName, "Arial");
    EXPECT_EQ(late->Rect, TAnnotation().Rect);
}

class AnnotationLogoLine : public ::testing::Test {
protected:
    // The logo folder is shared by the whole run: each test leaves it as it found it.
    ~AnnotationLogoLine() override {
        // Errors go into this code instead of being thrown, since a missing folder or file is
        // normal here.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        std::filesystem::remove(outside, ignored);
    }
    // The folder name ends with a separator, so the first parent_path only drops that and the
    // second goes one level up: for "x/logos/" outside is "x/secret.png", just where
    // "../secret.png" leads. It is built from folder and must be declared after it.
    const std::string& folder = TTestDocuments::LogoFolder();
    const std::string outside = std::filesystem::path(folder).parent_path().parent_path().string() + "/secret.png";
};

TEST_F(AnnotationLogoLine, LoadsTheNamedFileOfTheLogoFolder) {
    CopyTestPicture("rgba-3x2.png", folder + "logo.png");
    // The first ">" opens the text section, the second parts the text, here empty, from the file
    // name.
    auto a = Parsed(std::string("05>>logo.png[Arial#10 0 0]") + kDefaultNumbers);
    EXPECT_EQ(a->Text, "");
    EXPECT_TRUE(a->Logo.IsLoaded());
    EXPECT_EQ(a->Logo.FileName, folder + "logo.png");
    EXPECT_EQ(a->Logo.Picture.Width(), 3);
    EXPECT_EQ(a->Logo.Half.Width(), 1);
    EXPECT_EQ(a->FormatLine(), std::string("05>>logo.png[Arial#10 0 0]") + kDefaultNumbers);

    // A ">" inside the text must not be taken for the mark before the file name.
    a->Text = "Obs > here";
    ExpectSameAnnotation(*Parsed(a->FormatLine()), *a);
}

TEST_F(AnnotationLogoLine, WithoutPictureStillHasATextSection) {
    TAnnotation a;
    a.Kind = akLogo;
    // A logo line keeps its text section even when text and file name are both empty, unlike the
    // other kinds.
    EXPECT_EQ(a.FormatLine(), std::string("05>>[Arial#10 0 0]") + kDefaultNumbers);
    auto back = Parsed(a.FormatLine());
    EXPECT_EQ(back->Text, "");
    EXPECT_FALSE(back->Logo.IsLoaded());
}

TEST_F(AnnotationLogoLine, WithoutMarkTheTextGoesAndTheLogoStays) {
    CopyTestPicture("rgb-3x2.bmp", folder + "kept.bmp");
    TAnnotation a;
    a.Kind = akLogo;
    a.SetLogoFile("kept.bmp");
    ASSERT_TRUE(a.Logo.IsLoaded());
    // Parsed into the annotation that already holds a logo, as a fresh one could not show that the
    // logo stays.
    EXPECT_TRUE(a.ParseLine(std::string("05>just text[Arial#10 0 0]") + kDefaultNumbers));
    EXPECT_EQ(a.Text, "");
    EXPECT_EQ(a.Logo.FileName, folder + "kept.bmp");
}

TEST_F(AnnotationLogoLine, NamesCannotLeaveTheLogoFolder) {
    // A real picture lies outside, so a logo that is not loaded means the name was not followed,
    // not that the file was missing.
    CopyTestPicture("rgba-3x2.png", outside);
    for (const char* name : {"../secret.png", "..\\secret.png", "/tmp/../secret.png", ".."}) {
        auto a = Parsed(std::string("05>>") + name + "[Arial#10 0 0]" + kDefaultNumbers);
        EXPECT_FALSE(a->Logo.IsLoaded()) << name;
    }
    // Copied only after the loop: "../secret.png" is looked up by its last part, so with this file
    // in place it does load, from inside the folder.
    CopyTestPicture("rgba-3x2.png", folder + "secret.png");
    auto inside = Parsed(std::string("05>>../secret.png[Arial#10 0 0]") + kDefaultNumbers);
    EXPECT_EQ(inside->Logo.FileName, folder + "secret.png");
}

TEST_F(AnnotationLogoLine, OnlyRegularFilesOfBoundedSize) {
    std::filesystem::create_directories(folder + "folder.png");
    const std::string large = folder + "large.png";
    CopyTestPicture("rgba-3x2.png", large);
    // One byte over the limit, with the valid picture still at the front, so only the size can be
    // the reason for refusal.
    std::filesystem::resize_file(large, kMaxLogoFileBytes + 1); // sparse: costs no disk space
    for (const char* name : {"folder.png", "large.png", "missing.png"}) {
        TAnnotation a;
        a.Kind = akLogo;
        a.SetLogoFile(name);
        EXPECT_FALSE(a.Logo.IsLoaded()) << name;
        EXPECT_EQ(a.Logo.FileName, "") << name;
    }
}
