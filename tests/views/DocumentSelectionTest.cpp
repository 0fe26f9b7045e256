#include "tests/views/DocumentFakes.h"

#include <gtest/gtest.h>

namespace {
struct DocumentSelection : DocumentFixture, ::testing::Test {
    DocumentSelection() : document(Windowed(40, 30)) {}

    void EnterMaskMode(uint8_t combineMode, uint8_t tool = 0) {
        Options().Run.EditMode = 3;
        Options().Run.MaskCombineMode = combineMode;
        Options().Run.MaskTool = tool;
    }
    uint16_t MaskAt(int x, int y) const { return document.Image().GetMask().GetValueSafe(x, y); }
    // A mask with the rectangle (10..19, 10..19) selected.
    void SelectSquare() {
        TQMask& mask = document.Image().GetMask();
        mask.Allocate();
        mask.Fill(0);
        mask.FillShape(10, 10, 19, 19, 65535, false);
    }

    TVelmoDocument& document;
};
} // namespace

TEST_F(DocumentSelection, APointIsNoRectangle) {
    document.SetSelectionRect(5, 5, 7, 7);
    EXPECT_FALSE(document.HasRectSelection());
    EXPECT_TRUE(journal.Calls.size() == 1); // only the window-menu entry
}

TEST_F(DocumentSelection, RectangleIsNormalisedRememberedAndReported) {
    journal.Calls.clear();
    document.SetSelectionRect(10, 3, 20, 4);
    EXPECT_TRUE(document.HasRectSelection());
    const TRectEx& r = document.SelectionRect();
    EXPECT_EQ(r.Left, 3);
    EXPECT_EQ(r.Right, 10);
    EXPECT_EQ(r.Bottom, 4);
    EXPECT_EQ(r.Top, 20);
    EXPECT_EQ(document.SelectionStatusText(), "Rectangle:  8x17  [3,4] [10,20]");
    EXPECT_EQ(mainWindow.LastStatus, "Rectangle:  8x17  [3,4] [10,20]");
    EXPECT_EQ(journal.Calls, (std::vector<std::string>{"Status 1", "DrawView"}));
    const TOptionsRunState& run = Options().Run;
    EXPECT_EQ(run.LastSelection.Left, 10);
    EXPECT_EQ(run.LastSelection.Right, 3);
    EXPECT_EQ(run.LastSelection.Bottom, 20);
    EXPECT_EQ(run.LastSelection.Top, 4);
    EXPECT_EQ(run.RefPoint1.X, 10);
    EXPECT_EQ(run.RefPoint1.Y, 20);
    EXPECT_EQ(run.RefPoint2.X, 3);
    EXPECT_EQ(run.RefPoint2.Y, 4);
    int x1, x2, y1, y2;
    EXPECT_TRUE(document.SelectionBounds(x1, x2, y1, y2));
    EXPECT_EQ(x1, 3);
    EXPECT_EQ(y2, 20);
}

TEST_F(DocumentSelection, RectangleOutsideMaskModeIsClampedToTheImage) {
    document.SetSelectionRect(-5, 50, 28, 35);
    const TRectEx& r = document.SelectionRect();
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 39);
    EXPECT_EQ(r.Bottom, 28);
    EXPECT_EQ(r.Top, 29);
}

TEST_F(DocumentSelection, LineKeepsItsDirectionAndReportsItsLength) {
    document.SetSelectionLine({2, 3}, {2, 3});
    EXPECT_FALSE(document.HasLineSelection());
    document.SetSelectionLine({12, 4}, {0, 9});
    EXPECT_TRUE(document.HasLineSelection());
    EXPECT_EQ(document.SelectionStatusText(), "Line:   13.0  [12,4] [0,9]");
    EXPECT_EQ(mainWindow.LastStatus, document.SelectionStatusText());
    int x1, x2, y1, y2;
    document.LineBounds(x1, x2, y1, y2);
    EXPECT_EQ(x1, 12);
    EXPECT_EQ(x2, 0);
    EXPECT_EQ(y1, 4);
    EXPECT_EQ(y2, 9);
    const TIntRect& last = Options().Run.LastLine;
    EXPECT_EQ(last.Left, 12);
    EXPECT_EQ(last.Top, 4);
    EXPECT_EQ(last.Right, 0);
    EXPECT_EQ(last.Bottom, 9);
    document.SetSelectionLine({0, 0}, {1, 1});
    EXPECT_EQ(document.SelectionStatusText(), "Line:   1.4  [0,0] [1,1]");
    EXPECT_FALSE(document.SelectionBounds(x1, x2, y1, y2));
    EXPECT_EQ(x2, 39);
    EXPECT_EQ(y2, 29);
}

TEST_F(DocumentSelection, StatusWordsAreTranslatedByTheFirstDocument) {
    const std::string file = ::testing::TempDir() + "/QLng6_sel.ini";
    FILE* f = fopen(file.c_str(), "w");
    fputs("Rectangle=Rechteck\nLine=Linie\n", f);
    fclose(f);
    ASSERT_TRUE(LoadLanguage(file));
    ResetDocumentNumbering();
    TVelmoDocument first;
    ClearLanguage();
    EXPECT_EQ(WordRectangle(), "Rechteck");
    EXPECT_EQ(WordLine(), "Linie");
    EXPECT_EQ(WordPoint(), "Point");
    first.Image().Allocate(30, 30, false);
    first.SetSelectionRect(1, 2, 1, 2);
    EXPECT_EQ(first.SelectionStatusText(), "Rechteck:  2x2  [1,1] [2,2]");
}

TEST_F(DocumentSelection, NoSelectionGivesNoText) { EXPECT_EQ(document.SelectionStatusText(), ""); }

TEST_F(DocumentSelection, MaskModeTurnsRectanglesIntoShapesByCombineMode) {
    struct Case {
        uint8_t mode;
        uint16_t inside, squareOnly, outside;
    };
    // The new rectangle 15..24 overlaps the square 10..19; (12, 12) lies in the square only,
    // (22, 22) in the rectangle only, (17, 17) in both.
    const Case cases[] = {
        {0, 65535, 0, 0},     // replace
        {1, 65535, 65535, 0}, // add
        {2, 0, 65535, 0},     // subtract: cleared inside, the rest stays
        {3, 65535, 0, 0},     // intersect
    };
    for (const Case& c : cases) {
        EnterMaskMode(c.mode);
        SelectSquare();
        document.SetSelectionRect(15, 24, 15, 24);
        EXPECT_FALSE(document.HasRectSelection()) << int(c.mode);
        EXPECT_EQ(MaskAt(17, 17), c.inside) << int(c.mode);
        EXPECT_EQ(MaskAt(12, 12), c.squareOnly) << int(c.mode);
        EXPECT_EQ(MaskAt(22, 22), c.mode == 2 || c.mode == 3 ? 0 : 65535) << int(c.mode);
        EXPECT_EQ(MaskAt(30, 5), c.outside) << int(c.mode);
        EXPECT_TRUE(document.Image().GetMask().Modified());
    }
}

TEST_F(DocumentSelection, IntersectWithoutAPreviousMaskKeepsTheShape) {
    TVelmoDocument& other = Windowed(40, 30);
    TQMask& stale = other.Image().GetMask();
    stale.Allocate();
    stale.SaveBackup(); // an empty selection of another image, of the same size
    EnterMaskMode(3);
    document.SetSelectionRect(5, 8, 5, 8);
    EXPECT_EQ(MaskAt(6, 6), 65535);
    EXPECT_EQ(MaskAt(9, 9), 0);
}

TEST_F(DocumentSelection, MaskShapesMayReachBeyondTheImage) {
    EnterMaskMode(0, 1);
    document.SetSelectionRect(-10, 50, -10, 40);
    const TRectEx& r = document.SelectionRect();
    EXPECT_EQ(r.Left, -10);
    EXPECT_EQ(r.Top, 40);
    EXPECT_EQ(MaskAt(20, 15), 65535);
    EXPECT_EQ(MaskAt(0, 0), 65535); // the inscribed ellipse is wider than the image
}

TEST_F(DocumentSelection, EllipseToolFillsTheInscribedEllipse) {
    EnterMaskMode(0, 1);
    document.SetSelectionRect(0, 20, 0, 20);
    EXPECT_EQ(MaskAt(10, 10), 65535);
    EXPECT_EQ(MaskAt(0, 0), 0);
    EXPECT_EQ(MaskAt(20, 20), 0);
}

TEST_F(DocumentSelection, MaskModeLineIsDropped) {
    EnterMaskMode(0);
    document.SetSelectionLine({1, 1}, {10, 10});
    EXPECT_FALSE(document.HasLineSelection());
    EXPECT_FALSE(document.Image().GetMask().IsAllocated());
}

TEST_F(DocumentSelection, EnteringMaskModeMakesTheRectangleAShape) {
    document.SetSelectionRect(2, 6, 2, 6);
    EXPECT_FALSE(document.Image().GetMask().IsAllocated());
    EnterMaskMode(0);
    journal.Calls.clear();
    document.ReapplySelection();
    EXPECT_FALSE(document.HasRectSelection());
    EXPECT_EQ(MaskAt(4, 4), 65535);
    EXPECT_EQ(journal.Calls.back(), "DrawView");

    Options().Run.EditMode = 0;
    document.SetSelectionLine({1, 1}, {5, 5});
    EnterMaskMode(0);
    document.ReapplySelection();
    EXPECT_EQ(document.SelectionKind(), skNone);
}

TEST_F(DocumentSelection, MaskBoundsServeWhenThereIsNoRectangle) {
    int x1, x2, y1, y2;
    EXPECT_FALSE(document.SelectionOrMaskBounds(x1, x2, y1, y2));
    EXPECT_EQ(x2, 39);
    SelectSquare();
    EXPECT_TRUE(document.SelectionOrMaskBounds(x1, x2, y1, y2));
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(x2, 19);
    EXPECT_EQ(y1, 10);
    EXPECT_EQ(y2, 19);
    document.SetSelectionRect(1, 3, 1, 3);
    EXPECT_TRUE(document.SelectionOrMaskBounds(x1, x2, y1, y2));
    EXPECT_EQ(x2, 3);
}

TEST_F(DocumentSelection, PolygonCombinesWithTheSelectionBeforeIt) {
    const TMaskPoint triangle[] = {{15, 15}, {24, 15}, {15, 24}};
    for (uint8_t mode : {0, 1, 2, 3}) {
        EnterMaskMode(mode);
        SelectSquare();
        journal.Calls.clear();
        document.MaskAddPolygon(triangle, 3, 3);
        EXPECT_EQ(MaskAt(16, 16), mode == 2 ? 0 : 65535) << int(mode);
        EXPECT_EQ(MaskAt(12, 12), mode == 1 || mode == 2 ? 65535 : 0) << int(mode);
        EXPECT_EQ(MaskAt(16, 22), mode == 0 || mode == 1 ? 65535 : 0) << int(mode);
        EXPECT_EQ(journal.CountOf("RedrawFromImage"), 1);
        EXPECT_TRUE(MaskBackup().IsAllocated());
    }
    document.MaskAddPolygon(triangle, 2, 3); // never more points than the array holds
}

TEST_F(DocumentSelection, BrushMarksOfTheViewBitmap) {
    TBitmap marks(40, 30);
    uint32_t* row = reinterpret_cast<uint32_t*>(marks.Row(5));
    row[7] = 0xCC000000u;
    EnterMaskMode(1);
    SelectSquare();
    document.MaskAddBitmap(marks);
    EXPECT_EQ(MaskAt(7, 5), 65535);
    EXPECT_EQ(MaskAt(12, 12), 65535);
    EXPECT_EQ(MaskAt(8, 5), 0);
}

TEST_F(DocumentSelection, FloodFillTakesTheConnectedRegionWithinTolerance) {
    TQImage& image = document.Image();
    image.Fill(0);
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x) image.SetPixel(x, y, 100 + x);
    for (int y = 20; y < 25; ++y)
        for (int x = 20; x < 25; ++x) image.SetPixel(x, y, 104); // same level, not connected
    EnterMaskMode(0);
    document.MaskFloodFill(4, 4, 3);
    EXPECT_EQ(MaskAt(2, 2), 65535);
    EXPECT_EQ(MaskAt(7, 7), 65535);
    EXPECT_EQ(MaskAt(21, 21), 0);
    EXPECT_EQ(MaskAt(0, 0), 0);

    EnterMaskMode(2);
    document.MaskFloodFill(2, 3, 1); // removes columns 2 and 3 from the region
    EXPECT_EQ(MaskAt(2, 3), 0);
    EXPECT_EQ(MaskAt(3, 6), 0);
    EXPECT_EQ(MaskAt(5, 5), 65535);

    EnterMaskMode(1);
    document.MaskFloodFill(22, 22, 0);
    EXPECT_EQ(MaskAt(22, 22), 65535);
    EXPECT_EQ(MaskAt(5, 5), 65535);

    EnterMaskMode(3);
    document.MaskFloodFill(0, 0, 0); // the background meets none of the regions
    EXPECT_EQ(MaskAt(5, 5), 0);
    EXPECT_EQ(MaskAt(0, 0), 0);

    document.MaskFloodFill(-1, 40, 0); // outside the image: nothing
}

TEST_F(DocumentSelection, FloodFillOfAColourImageTestsEveryPlane) {
    TVelmoDocument& colour = Windowed(10, 10, true);
    colour.Image().Fill(0);
    colour.Image().SetPixelRGB(5, 5, 0, 0, 50); // blue only differs
    EnterMaskMode(0);
    colour.MaskFloodFill(0, 0, 10);
    EXPECT_EQ(colour.Image().GetMask().GetValue(4, 5), 65535);
    EXPECT_EQ(colour.Image().GetMask().GetValue(5, 5), 0);
}

TEST_F(DocumentSelection, ClearAndMoveMask) {
    SelectSquare();
    journal.Calls.clear();
    document.MoveMask(5, -2);
    EXPECT_EQ(MaskAt(24, 8), 65535);
    EXPECT_EQ(MaskAt(10, 17), 0);
    EXPECT_EQ(MaskBackup().GetValue(10, 17), 65535);
    document.ClearMask();
    EXPECT_FALSE(document.Image().GetMask().IsAllocated());
    EXPECT_TRUE(document.Image().GetMask().Modified());
    EXPECT_TRUE(journal.Calls.empty());
}
