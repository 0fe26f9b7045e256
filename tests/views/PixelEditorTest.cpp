// The pixel editor's value texts, typing, brushes and its change flag.
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/PixelEditRules.h"
#include "views/fEdPixel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

TEST(PixelValueText, Formats) {
    // Large values are shortened with m for millions and g for thousands of millions: 12345678
    // becomes 12.34568m. Smaller ones lose decimals as their whole part grows, from 0.50000
    // through 12.2500 to 1234.50, and whole numbers show none. A value too large for the field
    // becomes dashes.
    const std::pair<double, const char*> cases[] = {
        {12345678, "12.34568m"}, {1e16, "---"},       {0.5, "0.50000"},  {-0.5, "-0.50000"}, {42, "42"},
        {123456.5, "123456.5"},  {12.25, "12.2500"},  {2.5e9, "2.5g"},   {1234.5, "1234.50"}, {-2e7, "-20m"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatPixelValue(value), text) << value;
    // The suffix multiplies, so 12.5m is 12.5 * 1000000. An empty text reads as zero and not as an
    // error.
    EXPECT_EQ(ParsePixelText("12.5m"), 12500000);
    EXPECT_EQ(ParsePixelText("2g"), 2e9);
    EXPECT_EQ(ParsePixelText(""), 0);
}

TEST(PixelValueText, TypedCharacters) {
    std::string text;
    // The point after the minus sign gains a leading zero, and the comma, a second decimal
    // separator, adds nothing: the four characters leave "-0.5".
    for (char c : std::string("-.5,")) AddTypedChar(text, c);
    EXPECT_EQ(text, "-0.5");
    // A minus sign is refused once the number has begun. A suffix closes the text, so the digit
    // after it is refused too.
    EXPECT_FALSE(AddTypedChar(text, '-'));
    EXPECT_TRUE(AddTypedChar(text, 'm'));
    EXPECT_FALSE(AddTypedChar(text, '1'));
    // Nine digits fill the text, and the tenth is refused.
    text = "123456789";
    EXPECT_FALSE(AddTypedChar(text, '0'));
}

TEST(PixelBrush, CircleBlocks) {
    const auto count = [](int size) { return BrushPixels(10, 20, size, false).size(); };
    EXPECT_EQ(count(2), 4u);
    const std::vector<TPointI> two = BrushPixels(10, 20, 2, false);
    // An even brush has no middle pixel: size 2 covers the given pixel and its neighbours at x + 1
    // and y + 1.
    EXPECT_TRUE(std::all_of(two.begin(), two.end(), [](TPointI p) { return p.x >= 10 && p.x <= 11 && p.y >= 20 && p.y <= 21; }));
    EXPECT_EQ(count(3), 9u);
    const std::vector<TPointI> five = BrushPixels(10, 20, 5, false);
    // The round brush of 5 is the 5 by 5 block without its four corners, 25 - 4 = 21. The corner
    // checked below is (10 - 2, 20 - 2). With the last argument true the block stays whole.
    EXPECT_EQ(five.size(), 21u);
    EXPECT_TRUE(std::none_of(five.begin(), five.end(), [](TPointI p) { return p.x == 8 && p.y == 18; }));
    EXPECT_EQ(BrushPixels(10, 20, 5, true).size(), 25u);
}

TEST(PixelCells, SizesAndBlending) {
    EXPECT_EQ(CellSizeOfZoom(3).Width, 42);
    EXPECT_EQ(CellSizeOfZoom(5).Height, 45);
    // The third argument is the weight of the first colour: 1 keeps it and 0 gives the second.
    EXPECT_EQ(BlendColour(0x000000, 0xFFFFFF, 1), 0x000000u);
    EXPECT_EQ(BlendColour(0x000000, 0xFFFFFF, 0), 0xFFFFFFu);
    EXPECT_EQ(BlendColour(0x804020, 0xFFFFFF, 0.5), 0xBF9F8Fu); // (a w + b (256 - w)) div 256, w 128
    // A second argument of 0 leaves the colour as it is. With 3 a third of it remains, mixed into
    // white, while the negative display takes white down to half, 0x7F in each channel.
    EXPECT_EQ(CellColour(0x102030, 0, false), 0x102030u);
    EXPECT_EQ(CellColour(0x000000, 3, false), BlendColour(0x000000, 0xFFFFFF, 1.0 / 3));
    EXPECT_EQ(CellColour(0xFFFFFF, 3, true), 0x7F7F7Fu);
}

TEST(PixelLuminance, ScalesTheThreePlanes) {
    TQImage image;
    image.Allocate(2, 1, true);
    image.SetPixelRGB(0, 0, 10, 20, 30);
    // The argument is twice the pixel's present luminance, 2 * (11.8 + 3 + 3.3) = 36.2, so each
    // plane must double and the ratio between the colours stays.
    SetPixelLuminance(image, 0, 0, 2 * (0.59 * 20 + 0.30 * 10 + 0.11 * 30));
    float r = 0, g = 0, b = 0;
    image.GetPixelRGB(0, 0, r, g, b);
    EXPECT_FLOAT_EQ(r, 20);
    EXPECT_FLOAT_EQ(g, 40);
    EXPECT_FLOAT_EQ(b, 60);
    // A black pixel has no colour to keep: it becomes grey.
    image.SetPixelRGB(1, 0, 0, 0, 0);
    SetPixelLuminance(image, 1, 0, 7);
    image.GetPixelRGB(1, 0, r, g, b);
    EXPECT_TRUE(r == 7 && g == 7 && b == 7);
}

namespace {
// Opens the modal editor on a 20 by 16 monochrome document. The pixels are mostly fractions
// between 0 and 23.68, so the values of 500 and 900 painted by the tests can't be there
// beforehand, and a restore that rounds would show.
struct PixelEditor : TWithApplication, DocumentFixture, ::testing::Test {
    PixelEditor() : document(Windowed(20, 16)) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) document.Image().SetPixel(x, y, static_cast<float>(x * 0.37 + y * 1.11));
    }
    std::vector<float> Pixels() {
        // Copies the plane, because the editor changes the document's pixels in place.
        const TBWImage& plane = document.Image().Plane1();
        return std::vector<float>(plane.Data(), plane.Data() + plane.Count());
    }
    // Runs the modal editor with the step done inside, then closes it.
    int Run(const std::function<void(TFormEdPixel&)>& step, bool ok) {
        QTimer::singleShot(0, [&] {
            // The leading colons are needed: inside the fixture the plain name means the fixture's
            // own class, not the function that returns the editor.
            step(::PixelEditor());
            if (ok) ::PixelEditor().accept();
            else ::PixelEditor().reject();
        });
        // Blocks until the queued step has closed the editor, and returns its dialog result. The
        // cursor starts on pixel (5, 6), which the tests below count from.
        return ShowPixelEditor(document, 5, 6);
    }
    TVelmoDocument& document;
};
} // namespace

TEST_F(PixelEditor, TypingAndEnterStoresTheValue) {
    const int result = Run([](TFormEdPixel& editor) {
        for (char c : std::string("12.5m")) editor.TypeChar(c);
        editor.CommitTyping();
    }, true);
    EXPECT_EQ(result, QDialog::Accepted);
    // The editor object outlives its dialog run, so its change flag can still be read here.
    EXPECT_TRUE(::PixelEditor().HasChanges());
    // 12500000 is below 2^24, so a float holds it exactly and the comparison needs no tolerance.
    EXPECT_EQ(document.Image().Plane1().GetPixel(5, 6), 12500000);
}

TEST_F(PixelEditor, CaptionsShowWholeAndAMonochromePixelShowsItsValueOnly) {
    Run([&](TFormEdPixel& editor) {
        for (QPushButton* button : editor.findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            // Asks for 8 pixels beyond the text, as room for the button's frame. Hidden buttons
            // are skipped above because they needn't be laid out.
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8)
                << button->objectName().toStdString();
            EXPECT_TRUE(editor.rect().contains(button->geometry())) << button->objectName().toStdString();
        }
        auto* value = editor.findChild<QLineEdit*>("EdL");
        EXPECT_TRUE(value->isVisible());
        EXPECT_EQ(value->text().toStdString(), FormatPixelValue(document.Image().GetLuminance(5, 6)));
        EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text()));
        EXPECT_FALSE(editor.findChild<QLabel*>("LabRGB")->isVisible());
        EXPECT_FALSE(editor.findChild<QLineEdit*>("EdR")->isVisible());
    }, false);
    // Allocating again with three planes turns the same document into a colour one, so the next
    // run must show the colour fields hidden in the first.
    document.Image().Allocate(20, 16, true);
    Run([](TFormEdPixel& editor) {
        EXPECT_TRUE(editor.findChild<QLabel*>("LabRGB")->isVisible());
        EXPECT_TRUE(editor.findChild<QLineEdit*>("EdB")->isVisible());
    }, false);
}

TEST_F(PixelEditor, PaintModeOnAndOffCountsAsAChange) {
    const std::vector<float> before = Pixels();
    Run([](TFormEdPixel& editor) {
        EXPECT_FALSE(editor.HasChanges());
        // Two clicks enter and leave paint mode without painting. The flag is set all the same,
        // though the pixels compare equal afterwards.
        editor.ButPaintClick();
        editor.ButPaintClick();
    }, false);
    EXPECT_TRUE(::PixelEditor().HasChanges());
    EXPECT_EQ(Pixels(), before);
    // A run that does nothing shows that opening the editor clears the flag left by the previous
    // run.
    Run([](TFormEdPixel&) {}, false);
    EXPECT_FALSE(::PixelEditor().HasChanges());
}

TEST_F(PixelEditor, CancelAndRestoreGiveTheImageBackBitForBit) {
    const std::vector<float> before = Pixels();
    Run([](TFormEdPixel& editor) {
        editor.ButPaintClick();
        // On a monochrome image the green part is the value painted, hence the 500 found below.
        editor.SetPaintColour(0, 500, 0);
        editor.SetBrush(3, false);
        editor.PaintAtPixel(4, 4);
        editor.PaintAtPixel(9, 9);
        editor.ButPaintClick();
        editor.TypeChar('7');
        editor.CommitTyping();
    }, false);
    ASSERT_TRUE(::PixelEditor().HasChanges());
    // The size 3 brush at (9, 9) reaches one pixel to each side, so it covers (9, 10). The paint
    // is still there after the reject: it is RestoreUndo that takes back both the strokes and the
    // typed value.
    EXPECT_EQ(document.Image().Plane1().GetPixel(9, 10), 500);
    document.RestoreUndo();
    const std::vector<float> after = Pixels();
    ASSERT_EQ(after.size(), before.size());
    // Compares bytes, since a comparison of floats would let 0 and -0 pass as equal.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(float)), 0);
}

namespace {
// Stands in for the printer: it runs the paint callback on a white 300 by 200 image and keeps the
// title and whether anything was drawn.
class TFakePrinting : public TPrintService {
public:
    bool PrintBitmap(const std::string&, const TBitmap&) override { return false; }
    bool PrintPage(const std::string& title, const std::function<void(QPainter&, int, int)>& paint) override {
        Title = title;
        QImage page(300, 200, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        paint(painter, page.width(), page.height());
        // Samples the centre and a point near the corner; a change in either one counts as
        // painted.
        Painted = page.pixel(150, 100) != qRgb(255, 255, 255) || page.pixel(10, 10) != qRgb(255, 255, 255);
        return true;
    }
    std::string Title;
    bool Painted = false;
};
} // namespace

TEST_F(PixelEditor, ArrowKeysStopAtTheEdgeAndArrowButtonsScrollWithTheCursor) {
    Run([](TFormEdPixel& editor) {
        QWidget* grid = editor.GridPanel();
        // The cursor starts at x = 5, so five presses bring it exactly to the left edge.
        for (int i = 0; i < 5; ++i) QTest::keyClick(grid, Qt::Key_Left);
        EXPECT_EQ(editor.CursorX(), 0);
        QTest::keyClick(grid, Qt::Key_Left); // at the edge: nothing
        EXPECT_EQ(editor.CursorX(), 0);
        QTest::keyClick(grid, Qt::Key_Up);
        // Rows count upwards: the up key takes y from 6 to 7.
        EXPECT_EQ(editor.CursorY(), 7);
        // The button moves centre and cursor while the view still shows a pixel of the image.
        const int cols = editor.Cols();
        int steps = 0;
        // Far more calls than are needed, to pass the point where scrolling stops; calls that no
        // longer move the cursor aren't counted.
        for (int i = 0; i < 40; ++i) {
            const int before = editor.CursorX();
            editor.ScrollView(-1, 0);
            steps += before != editor.CursorX();
        }
        EXPECT_EQ(steps, 5 + cols / 2); // the centre goes from 5 down to 1 - cols div 2
        // The keys left the cursor at 0, so every counted step took it one further to the left,
        // outside the image, where the keys don't let it go.
        EXPECT_EQ(editor.CursorX(), -steps);
    }, false);
}

TEST_F(PixelEditor, DoubleClickTypesTheRoundedLuminanceOfColourIntegers) {
    TVelmoDocument& colour = Windowed(12, 10, true);
    colour.Image().SetPixelRGB(5, 6, 10, 20, 31);
    // Run can't be used here, because it opens the fixture's monochrome document.
    QTimer::singleShot(0, [&] {
        TFormEdPixel& editor = ::PixelEditor();
        const QPoint at = editor.PanelPointOf(5, 6);
        QTest::mouseClick(editor.GridPanel(), Qt::LeftButton, {}, at);
        // The second click on the same pixel starts typing, with the pixel's value already in the
        // text.
        QTest::mouseClick(editor.GridPanel(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(editor.IsTyping());
        EXPECT_EQ(editor.TypedText(), "18"); // 0.59 * 20 + 0.30 * 10 + 0.11 * 31 = 18.21
        editor.reject();
    });
    ShowPixelEditor(colour, 5, 6);
}

TEST_F(PixelEditor, MousePaintsTheBrushAndPrintsThroughTheService) {
    TFakePrinting printing;
    DocumentServices().Printing = &printing;
    Run([](TFormEdPixel& editor) {
        editor.ButPaintClick();
        editor.SetPaintColour(0, 900, 0);
        editor.SetBrush(5, false);
        // The brush is centred on (9, 8) and so spans x from 7 to 11 and y from 6 to 10, the block
        // counted below. Its corner (7, 6) must stay unpainted.
        QTest::mouseClick(editor.GridPanel(), Qt::LeftButton, {}, editor.PanelPointOf(9, 8));
        EXPECT_TRUE(editor.ButPrintClick());
    }, true);
    const TBWImage& plane = document.Image().Plane1();
    int painted = 0;
    for (int y = 6; y <= 10; ++y)
        for (int x = 7; x <= 11; ++x) painted += plane.GetPixel(x, y) == 900;
    EXPECT_EQ(painted, 21);
    EXPECT_NE(plane.GetPixel(7, 6), 900);
    EXPECT_EQ(printing.Title, "Edit pixels");
    EXPECT_TRUE(printing.Painted);
}

TEST(PixelGlyphs, AdvancesAndInk) {
    EXPECT_EQ(GlyphTextWidth("12.5m"), 3 + 5 + 3 + 5 + 5);
    // The 7 is 4 wide; the space and the letter without a glyph add just 1 between them. Text with
    // unknown characters can therefore be measured, but the glyph lookup gives null for them.
    EXPECT_EQ(GlyphTextWidth("7 x"), 4 + 1);
    EXPECT_EQ(PixelGlyph('x'), nullptr);
    ASSERT_NE(PixelGlyph('8'), nullptr);
    EXPECT_EQ(PixelGlyph('8')->Coverage[0][1], 3);
    EXPECT_EQ(PixelGlyph('7')->Coverage[2][2], 2);

    // A 9-pixel-wide, 11-high grey cell: "1" centred, one row above the bottom.
    std::vector<uint32_t> cell(9 * 11, 0x00808080);
    // The "1" is 3 wide, so it starts at column (9 - 3) / 2 = 3 and its stem lies in column 4. Its
    // first row is row 1 of the cell.
    DrawGlyphText(cell.data(), 9, 0, 0, 9, 11, "1", false);
    EXPECT_EQ(cell[1 * 9 + 4], 0u);           // the top of the "1": full ink
    EXPECT_EQ(cell[0 * 9 + 4], 0x00808080u);  // above the glyph box
    EXPECT_EQ(cell[7 * 9 + 3], 0u);           // the foot
    std::vector<uint32_t> negative(9 * 11, 0x00808080);
    // The "7" is 4 wide and starts at column (9 - 4) div 2 = 2. Cell pixel (4, 3) is thus glyph
    // row 2, column 2, the part coverage of 2 checked above: 0x80 + 48 = 0xB0. Full ink would give
    // 128 + 128 = 256 and stops at 255.
    DrawGlyphText(negative.data(), 9, 0, 0, 9, 11, "7", true);
    EXPECT_EQ(negative[3 * 9 + 4], 0x00B0B0B0u); // part ink lightens by 48 in negative display
    EXPECT_EQ(negative[1 * 9 + 2], 0x00FFFFFFu); // full ink by 128, saturating
}
