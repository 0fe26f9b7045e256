// The pixel editor's value texts, typing, brushes and its change flag.
#include "tests/views/DocumentFakes.h"
#include "tests/views/controls/TestApplication.h"
#include "views/PixelEditRules.h"
#include "views/fEdPixel.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

TEST(PixelValueText, Formats) {
    const std::pair<double, const char*> cases[] = {
        {12345678, "12.34568m"}, {1e16, "---"},       {0.5, "0.50000"},  {-0.5, "-0.50000"}, {42, "42"},
        {123456.5, "123456.5"},  {12.25, "12.2500"},  {2.5e9, "2.5g"},   {1234.5, "1234.50"}, {-2e7, "-20m"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatPixelValue(value), text) << value;
    EXPECT_EQ(ParsePixelText("12.5m"), 12500000);
    EXPECT_EQ(ParsePixelText("2g"), 2e9);
    EXPECT_EQ(ParsePixelText(""), 0);
}

TEST(PixelValueText, TypedCharacters) {
    std::string text;
    for (char c : std::string("-.5,")) AddTypedChar(text, c);
    EXPECT_EQ(text, "-0.5");
    EXPECT_FALSE(AddTypedChar(text, '-'));
    EXPECT_TRUE(AddTypedChar(text, 'm'));
    EXPECT_FALSE(AddTypedChar(text, '1'));
    text = "123456789";
    EXPECT_FALSE(AddTypedChar(text, '0'));
}

TEST(PixelBrush, CircleBlocks) {
    const auto count = [](int size) { return BrushPixels(10, 20, size, false).size(); };
    EXPECT_EQ(count(2), 4u);
    const std::vector<TPointI> two = BrushPixels(10, 20, 2, false);
    EXPECT_TRUE(std::all_of(two.begin(), two.end(), [](TPointI p) { return p.x >= 10 && p.x <= 11 && p.y >= 20 && p.y <= 21; }));
    EXPECT_EQ(count(3), 9u);
    const std::vector<TPointI> five = BrushPixels(10, 20, 5, false);
    EXPECT_EQ(five.size(), 21u);
    EXPECT_TRUE(std::none_of(five.begin(), five.end(), [](TPointI p) { return p.x == 8 && p.y == 18; }));
    EXPECT_EQ(BrushPixels(10, 20, 5, true).size(), 25u);
}

TEST(PixelLuminance, ScalesTheThreePlanes) {
    TQImage image;
    image.Allocate(2, 1, true);
    image.SetPixelRGB(0, 0, 10, 20, 30);
    SetPixelLuminance(image, 0, 0, 2 * (0.59 * 20 + 0.30 * 10 + 0.11 * 30));
    float r = 0, g = 0, b = 0;
    image.GetPixelRGB(0, 0, r, g, b);
    EXPECT_FLOAT_EQ(r, 20);
    EXPECT_FLOAT_EQ(g, 40);
    EXPECT_FLOAT_EQ(b, 60);
    SetPixelLuminance(image, 1, 0, 7);
    image.GetPixelRGB(1, 0, r, g, b);
    EXPECT_TRUE(r == 7 && g == 7 && b == 7);
}

namespace {
struct PixelEditor : TWithApplication, DocumentFixture, ::testing::Test {
    PixelEditor() : document(Windowed(20, 16)) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) document.Image().SetPixel(x, y, static_cast<float>(x * 0.37 + y * 1.11));
    }
    std::vector<float> Pixels() {
        const TBWImage& plane = document.Image().Plane1();
        return std::vector<float>(plane.Data(), plane.Data() + plane.Count());
    }
    // Runs the modal editor with the step done inside, then closes it.
    int Run(const std::function<void(TFormEdPixel&)>& step, bool ok) {
        QTimer::singleShot(0, [&] {
            step(::PixelEditor());
            if (ok) ::PixelEditor().accept();
            else ::PixelEditor().reject();
        });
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
    EXPECT_TRUE(::PixelEditor().HasChanges());
    EXPECT_EQ(document.Image().Plane1().GetPixel(5, 6), 12500000);
}

TEST_F(PixelEditor, PaintModeOnAndOffCountsAsAChange) {
    const std::vector<float> before = Pixels();
    Run([](TFormEdPixel& editor) {
        EXPECT_FALSE(editor.HasChanges());
        editor.ButPaintClick();
        editor.ButPaintClick();
    }, false);
    EXPECT_TRUE(::PixelEditor().HasChanges());
    EXPECT_EQ(Pixels(), before);
    Run([](TFormEdPixel&) {}, false);
    EXPECT_FALSE(::PixelEditor().HasChanges());
}

TEST_F(PixelEditor, CancelAndRestoreGiveTheImageBackBitForBit) {
    const std::vector<float> before = Pixels();
    Run([](TFormEdPixel& editor) {
        editor.ButPaintClick();
        editor.SetPaintColour(0, 500, 0);
        editor.SetBrush(3, false);
        editor.PaintAt(4, 4);
        editor.PaintAt(9, 9);
        editor.ButPaintClick();
        editor.TypeChar('7');
        editor.CommitTyping();
    }, false);
    ASSERT_TRUE(::PixelEditor().HasChanges());
    EXPECT_EQ(document.Image().Plane1().GetPixel(9, 10), 500);
    document.RestoreUndo();
    const std::vector<float> after = Pixels();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(float)), 0);
}
