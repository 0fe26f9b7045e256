/*
 * Draws annotation lists into a small bitmap and checks the result by counting lit pixels in
 * chosen regions. The fixture holds the bitmap and the list; a test adds annotations, calls Render
 * and reads pixels back in image coordinates. Loops over cases call SetSize and Clear before each
 * one, because both the bitmap and the list live for the whole test. Regions are used rather than
 * exact pixels where line widths or fonts may shift the drawing a little, and whole bitmaps are
 * compared where two texts must look the same.
 */
#include "AnnotationTestSupport.h"

#include "core/ImaFitsHeader.h"
#include "tests/views/controls/TestApplication.h"
#include "views/AnnotationRender.h"

#include <QImage>
#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int kWidth = 200, kHeight = 150;

// TWithApplication is the first base, so it is constructed before the bitmap and the list and
// destroyed after them.
struct AnnotationRender : TWithApplication, ::testing::Test {
    TBitmap bitmap{kWidth, kHeight};
    TAnnotationList list;

    // White as the shape colour makes any figure pixel count as lit. The reference points into the
    // list and is invalid after list.Clear().
    TAnnotation& Add(uint8_t kind, TAnnotRect rect, const std::string& text = "", uint8_t position = tpNone) {
        auto a = std::make_unique<TAnnotation>();
        a->Kind = kind;
        a->Rect = rect;
        a->Text = text;
        a->TextPosition = position;
        a->ShapeColor = 0xFFFFFF;
        TAnnotation& added = *a;
        list.Add(std::move(a));
        return added;
    }
    void Render(const TFitsStrings* header = nullptr) { RenderAnnotations(list, bitmap, header); }
    // Pixels in image coordinates (row 0 at the bottom).
    uint32_t Pixel(int x, int y) const { return bitmap.GetPixel(x, y) & 0xFFFFFF; }
    // Lit pixels in x0..x1, y0..y1 (inclusive, image rows).
    int Lit(int x0, int y0, int x1, int y1) const {
        // The region is clipped to the bitmap first, so callers may pass bounds that run over an
        // edge.
        int n = 0;
        for (int y = std::max(y0, 0); y <= std::min(y1, kHeight - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, kWidth - 1); ++x) n += Pixel(x, y) != 0;
        return n;
    }
    int LitAll() const { return Lit(0, 0, kWidth - 1, kHeight - 1); }
    // Lowest and highest image row holding a lit pixel, (-1, -1) when none.
    std::pair<int, int> LitRows() const {
        int low = -1, high = -1;
        for (int y = 0; y < kHeight; ++y)
            if (Lit(0, y, kWidth - 1, y) > 0) {
                // Rows are visited upwards: low is set once, at the first lit row, while high
                // moves on with each further one.
                if (low < 0) low = y;
                high = y;
            }
        return {low, high};
    }
};

} // namespace

TEST_F(AnnotationRender, FiguresLieAtTheirPlace) {
    struct Case {
        uint8_t kind;
        int litX, litY;   // on the figure
        int darkX, darkY; // where this figure leaves the image alone
    };
    // All in the rectangle (20, 20) - (120, 80): centre (70, 50).
    const Case cases[] = {
        {akEllipse, 120, 50, 70, 50},  {akCircle, 100, 50, 120, 50}, {akArrow, 70, 50, 20, 80},
        {akRuler, 70, 50, 20, 80},     {akRectangle, 70, 20, 70, 50}, {akSquare, 100, 50, 120, 50},
        {akCorners, 20, 20, 70, 20},   {akPoint, 70, 50, 70, 60},
    };
    // The rectangle is wider than high, so the circle and the square take their size from the
    // height: they reach about x = 70 + 30 = 100 and leave x = 120 dark. The arrow and the ruler
    // run along the diagonal, which passes the centre but not the corner (20, 80).
    for (const Case& c : cases) {
        // Setting the same size again has to give back a black bitmap, or pixels of the previous
        // case would be counted in this one.
        bitmap.SetSize(kWidth, kHeight);
        list.Clear();
        Add(c.kind, {20, 20, 120, 80});
        Render();
        SCOPED_TRACE(int(c.kind));
        EXPECT_GT(Lit(c.litX - 4, c.litY - 1, c.litX + 1, c.litY + 1), 0); // rings lie inside their rectangle
        EXPECT_EQ(Pixel(c.darkX, c.darkY), 0u);
    }
}

TEST_F(AnnotationRender, CrossesPointWhereTheirNamesSay) {
    struct Case {
        uint8_t kind;
        bool up, down, right, left;
    };
    const Case cases[] = {
        {akCross, true, true, true, true},    {akCrossV, true, true, false, false}, {akCrossH, false, false, true, true},
        {akCrossNE, true, false, true, false}, {akCrossSE, false, true, true, false},
        {akCrossSW, false, true, false, true}, {akCrossNW, true, false, false, true},
    };
    for (const Case& c : cases) {
        bitmap.SetSize(kWidth, kHeight);
        list.Clear();
        Add(c.kind, {60, 35, 140, 115}); // centre (100, 75)
        Render();
        SCOPED_TRACE(int(c.kind));
        // Each region starts 5 pixels away from the centre (100, 75), so the thickness of a
        // crossing arm is not taken for an arm in that direction. Up means larger image rows.
        EXPECT_EQ(Lit(90, 80, 110, 149) > 0, c.up);
        EXPECT_EQ(Lit(90, 0, 110, 70) > 0, c.down);
        EXPECT_EQ(Lit(105, 65, 199, 85) > 0, c.right);
        EXPECT_EQ(Lit(0, 65, 95, 85) > 0, c.left);
    }
}

TEST_F(AnnotationRender, KindsBeyondPointDrawNoFigure) {
    Add(akNone, {20, 20, 120, 80});
    // A kind value with no figure of its own must be passed over without drawing or failing.
    Add(40, {20, 20, 120, 80});
    Render();
    EXPECT_EQ(LitAll(), 0);
}

TEST_F(AnnotationRender, FullTransparencyHidesTheFigureNotTheText) {
    TAnnotation& a = Add(akRectangle, {50, 30, 150, 60}, "M 42", tpTop);
    a.Transparency = 100;
    Render();
    // The rectangle ends at row 60 and the text stands above it, so row 60 separates the two.
    EXPECT_EQ(Lit(0, 0, kWidth - 1, 60), 0);
    EXPECT_GT(Lit(0, 61, kWidth - 1, kHeight - 1), 0);
}

TEST_F(AnnotationRender, TextBoxBackgroundFollowsTransparency) {
    TAnnotation& clear = Add(akTextBox, {20, 20, 80, 80});
    TAnnotation& opaque = Add(akTextBox, {120, 20, 180, 80});
    clear.ShapeColor = opaque.ShapeColor = 0x4080C0;
    // For a text box the value works the other way round than for a figure: 100 fills the box with
    // ShapeColor, while the default leaves the image untouched.
    opaque.Transparency = 100;
    Render();
    EXPECT_EQ(Lit(10, 10, 90, 90), 0);
    EXPECT_EQ(Pixel(150, 50), 0x4080C0u);
}

TEST_F(AnnotationRender, TextGoesAboveAndUpright) {
    TAnnotation& a = Add(akNone, {40, 40, 160, 60}, "T", tpTop);
    a.FontSize = 40;
    a.TextColor = 0xFF0000;
    Render();
    const auto [low, high] = LitRows();
    // Text drawn upside down would also pass this position check, so the widths of the top and
    // bottom rows are compared next.
    ASSERT_GT(low, 60); // above the figure: larger image rows
    // The bar of a "T" is its top: in image rows, the highest lit row is the widest.
    EXPECT_GT(Lit(0, high - 1, kWidth - 1, high), 2 * Lit(0, low, kWidth - 1, low + 1));
    int other = 0;
    // The mask keeps green and blue, so a single pixel with either of them shows that the text
    // colour was mixed up or its channels swapped.
    for (int y = low; y <= high; ++y)
        for (int x = 0; x < kWidth; ++x) other += (Pixel(x, y) & 0x00FFFF) != 0;
    EXPECT_EQ(other, 0) << "red only";
}

TEST_F(AnnotationRender, TextPositionsAroundTheFigure) {
    struct Case {
        uint8_t position;
        int x0, y0, x1, y1; // region that holds all the text
    };
    const Case cases[] = {
        {tpTop, 0, 81, 199, 149},  {tpDown, 0, 0, 199, 59},   {tpLeft, 0, 40, 68, 100},
        {tpRight, 132, 40, 199, 100}, {tpCenter, 61, 50, 139, 90},
    };
    for (const Case& c : cases) {
        bitmap.SetSize(kWidth, kHeight);
        list.Clear();
        Add(akNone, {80, 60, 120, 80}, "ab", c.position);
        Render();
        SCOPED_TRACE(int(c.position));
        // Kind akNone draws no figure, so all lit pixels are text. If the count in the region
        // equals the count of the whole bitmap, nothing lies outside it.
        const int inside = Lit(c.x0, c.y0, c.x1, c.y1);
        EXPECT_GT(inside, 0);
        EXPECT_EQ(inside, LitAll());
    }
    bitmap.SetSize(kWidth, kHeight);
    list.Clear();
    Add(akNone, {80, 60, 120, 80}, "ab", tpNone);
    Render();
    EXPECT_EQ(LitAll(), 0);
}

TEST_F(AnnotationRender, TextBoxPlacesItsLineByPosition) {
    struct Case {
        uint8_t position;
        int low, high; // image rows the line must lie in
    };
    // Box rows 10..140; a 10 pt line is about 13 pixels high.
    const Case cases[] = {{tpTop, 120, 140}, {tpDown, 10, 30}, {tpCenter, 60, 90}, {tpLeft, 60, 90}};
    for (const Case& c : cases) {
        bitmap.SetSize(kWidth, kHeight);
        list.Clear();
        Add(akTextBox, {10, 10, 190, 140}, "Hello", c.position);
        Render();
        SCOPED_TRACE(int(c.position));
        const auto [low, high] = LitRows();
        EXPECT_GE(low, c.low);
        EXPECT_LE(high, c.high);
    }
    // Centre puts the line in the middle across too; Left starts it at the box's edge.
    auto columns = [&]() {
        int first = kWidth, last = -1;
        for (int x = 0; x < kWidth; ++x)
            if (Lit(x, 0, x, kHeight - 1)) first = std::min(first, x), last = x;
        return std::pair(first, last);
    };
    // The bitmap and the list still hold the last case of the loop, tpLeft. Another case at the
    // end of the table would break the checks on first and last.
    const auto [first, last] = columns();
    EXPECT_LT(first, 20);
    bitmap.SetSize(kWidth, kHeight);
    list.Item(0)->TextPosition = tpCenter;
    Render();
    const auto [cfirst, clast] = columns();
    // The box spans columns 10 to 190, so its middle is (10 + 190) / 2 = 100.
    EXPECT_NEAR((cfirst + clast) / 2.0, 100, 4);
    EXPECT_LT(last, 100);
}

TEST_F(AnnotationRender, TextBoxKeepsLineBreaksAndWraps) {
    Add(akTextBox, {10, 10, 190, 140}, "one\r\ntwo\nthree", tpTop);
    Render();
    const auto [low, high] = LitRows();
    // One line is about 13 pixels high, so more than 30 rows can't come from a single line. Both
    // kinds of line break are in the text.
    EXPECT_GT(high - low, 30); // three lines
}

TEST_F(AnnotationRender, HeaderKeysAreSubstituted) {
    TFitsStrings header;
    InitFitsHeader(header);
    SetFitsString(header, "OBJECT", "M 42", true);
    auto pixels = [&](const std::string& text, const TFitsStrings* h) {
        bitmap.SetSize(kWidth, kHeight);
        list.Clear();
        Add(akNone, {60, 60, 140, 80}, text, tpCenter);
        RenderAnnotations(list, bitmap, h);
        // The pixels are copied out, because the next call draws into the same bitmap.
        return std::vector<uint8_t>(bitmap.Bits(), bitmap.Bits() + bitmap.SizeBytes());
    };
    const auto expanded = pixels("%OBJECT", &header);
    EXPECT_EQ(expanded, pixels("M 42", nullptr));
    // Without a header the key has no value to take, so the picture must differ from the expanded
    // one.
    EXPECT_NE(pixels("%OBJECT", nullptr), expanded);
}

TEST_F(AnnotationRender, LineBreaksFlattenOutsideTextBoxes) {
    // A carriage return and a line feed following it become one space each, so the length stays
    // the same; a line feed on its own is kept.
    EXPECT_EQ(FlattenLineBreaks("a\r\nb\rc"), "a  b c");
    EXPECT_EQ(FlattenLineBreaks("a\nb"), "a\nb");
    auto pixels = [&](const std::string& text) {
        bitmap.SetSize(kWidth, kHeight);
        list.Clear();
        Add(akEllipse, {60, 60, 140, 80}, text, tpDown);
        Render();
        return std::vector<uint8_t>(bitmap.Bits(), bitmap.Bits() + bitmap.SizeBytes());
    };
    EXPECT_EQ(pixels("one\r\ntwo"), pixels("one  two"));
}

TEST_F(AnnotationRender, OnlyTheLastSelectedGetsTheFrame) {
    // Selected is set directly on the items, which gives two selected ones at once.
    Add(akNone, {20, 20, 60, 60}).Selected = true;
    Add(akNone, {120, 70, 180, 130}).Selected = true;
    Render();
    EXPECT_EQ(Lit(0, 0, 80, 80), 0);
    // The frame lies 4 pixels outside the rectangle: 120 - 4 = 116 and 70 - 4 = 66. Two pixels
    // further along the same row it has changed from light to dark.
    EXPECT_EQ(Pixel(116, 66), 0xE0E0E0u);
    EXPECT_EQ(Pixel(118, 66), 0x202020u);
}

TEST_F(AnnotationRender, MissingLogoDrawsThePlaceholder) {
    TAnnotation& a = Add(akLogo, {40, 40, 160, 110});
    a.SetLogoFile("no such logo.png");
    Render();
    // The point is on the left edge of the rectangle at half height, (40 + 110) / 2 = 75. Equal
    // red and blue are enough here to tell the grey.
    const uint32_t p = Pixel(40, 75);
    EXPECT_NE(p, 0u);
    EXPECT_EQ(p >> 16, p & 0xFF); // grey
}

TEST_F(AnnotationRender, LogoSizeChoosesThePicture) {
    // A checkerboard of single pixels: the full picture shows it, the half and quarter are flat grey.
    QImage checker(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) checker.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
    // The picture must be in the logo folder before SetLogoFile, which is given the bare file
    // name.
    ASSERT_TRUE(checker.save(QString::fromStdString(TTestDocuments::LogoFolder() + "checker.png")));
    struct Case {
        int side;     // of the square rectangle
        int extent;   // drawn width, round(s x 200)
        bool checked; // full picture
    };
    // s = (side + 5) / 200: 0.525 full, 0.275 half at 0.55, 0.125 quarter at 0.5.
    const Case cases[] = {{100, 105, true}, {50, 55, false}, {20, 25, false}};
    for (const Case& c : cases) {
        bitmap.SetSize(kWidth, kHeight);
        list.Clear();
        // The corners are inclusive, hence the -1: side 50 gives columns 75 to 124, which is 50
        // pixels.
        TAnnotation& a = Add(akLogo, {100 - c.side / 2, 75 - c.side / 2, 100 - c.side / 2 + c.side - 1, 75 + c.side / 2 - 1});
        a.SetLogoFile("checker.png");
        ASSERT_TRUE(a.Logo.IsLoaded());
        Render();
        SCOPED_TRACE(c.side);
        int first = kWidth, last = -1;
        std::set<uint32_t> values;
        for (int x = 0; x < kWidth; ++x)
            if (Pixel(x, 75)) first = std::min(first, x), last = x;
        // Two columns at each end are left out, so that blending at the picture's border does not
        // add values. A flat grey then gives at most two values, the scaled checkerboard more.
        for (int x = first + 2; x < last - 2; ++x) values.insert(Pixel(x, 75));
        EXPECT_NEAR(last - first + 1, c.extent, 1);
        EXPECT_EQ(values.size() > 2, c.checked);
    }
}

TEST_F(AnnotationRender, NeedsA32BitBitmap) {
    TBitmap rgb(10, 10, TPixelFormat::pf24bit);
    try {
        RenderAnnotations(list, rgb, nullptr);
        // Reached only if nothing was thrown. The explicit catch is there to compare the message
        // as well as the type.
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "BMP not 32 bit");
    }
}
