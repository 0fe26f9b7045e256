#include "atlas/uChartSymbols.h"

#include "AtlasTestSupport.h"
#include "atlas/uSkyProviders.h"
#include "core/Img32.h"
#include "core/uVelmorix.h"

#include <algorithm>
#include <numbers>
#include <string>
#include <vector>

namespace {
// Records what the symbols ask of a canvas.
class TRecordingCanvas : public TShapeCanvas {
public:
    void MoveTo(int x, int y) override { Calls.push_back("move " + Point(x, y)); }
    void LineTo(int x, int y) override { Calls.push_back("line " + Point(x, y)); }
    void Circle(int cx, int cy, int r) override { Calls.push_back("circle " + Point(cx, cy) + " " + std::to_string(r)); }
    void PolyBezier(const std::vector<TCanvasPoint>& points) override { Bezier = points; }
    void Ellipse(int x1, int y1, int x2, int y2) override {
        Calls.push_back("ellipse " + Point(x1, y1) + " " + Point(x2, y2));
    }
    void SetDottedPen(bool dotted) override { Calls.push_back(dotted ? "dotted" : "solid"); }
    void TextOut(int x, int y, std::string_view text, uint32_t colour) override {
        Texts.push_back(Point(x, y) + " " + std::string(text) + " " + std::to_string(colour));
    }

    static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    std::vector<std::string> Calls, Texts;
    std::vector<TCanvasPoint> Bezier;
};

TSymbolRequest Request(int kind, TShapeCanvas* canvas, TImg32* raster, bool printer) {
    TSymbolRequest request;
    request.Canvas = canvas;
    request.Raster = raster;
    request.Printer = printer;
    request.X = 100;
    request.Y = 60;
    request.Kind = kind;
    request.Name = "NGC 1";
    request.DefaultSize = 40;
    return request;
}

bool Blank(const TImg32& raster) {
    return std::all_of(raster.Pixels(), raster.Pixels() + raster.Count(), [](uint32_t p) { return p == 0; });
}
} // namespace

TEST(ShapeTransform, PlacesTurnsAndMirrors) {
    TShapeTransform t;
    t.CX = 10;
    t.CY = 20;
    t.SX = 2;
    t.SY = 3;
    t.Sin = 1;
    t.Cos = 0;
    double x = 0, y = 0;
    TransformShapePoint(t, 1, 1, x, y);
    EXPECT_DOUBLE_EQ(x, 13);
    EXPECT_DOUBLE_EQ(y, 18);
    t.Flipped = true;
    TransformShapePoint(t, 1, 1, x, y);
    EXPECT_DOUBLE_EQ(x, 7);
    EXPECT_DOUBLE_EQ(y, 18);
}

TEST(ChartSymbols, ThinGalaxyKeepsItsAxisRatio) {
    TAtlasOptions options;
    TRecordingCanvas canvas;
    TSymbolRequest request = Request(kSkyGalaxy, &canvas, nullptr, true);
    request.A = 30;
    request.B = 2;
    PaintCatalogSymbol(request, options);
    ASSERT_EQ(canvas.Bezier.size(), 13u);
    int left = 1000, right = -1000, top = 1000, bottom = -1000;
    for (const TCanvasPoint& p : canvas.Bezier) {
        left = std::min(left, p.X), right = std::max(right, p.X);
        top = std::min(top, p.Y), bottom = std::max(bottom, p.Y);
    }
    EXPECT_EQ(left, 55);
    EXPECT_EQ(right, 145);
    EXPECT_EQ(top, 57);
    EXPECT_EQ(bottom, 63);
    // The label stands clear of the major axis on paper: 1.1 * 45 + 20.
    ASSERT_EQ(canvas.Texts.size(), 1u);
    EXPECT_EQ(canvas.Texts[0], "170,54 NGC 1 0");
}

// The lit pixels' box: left, right, lowest and highest row.
std::vector<int> LitBox(const TImg32& raster) {
    std::vector<int> box{raster.Width(), -1, raster.Height(), -1};
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x)
            if (raster.GetPixel(x, y) != 0)
                box = {std::min(box[0], x), std::max(box[1], x), std::min(box[2], y), std::max(box[3], y)};
    return box;
}

TEST(ChartSymbols, GalaxyOnTheRaster) {
    // 30 x 2 is drawn as 45 x 3 about the centre, whose row counts from the bottom (119 - 60);
    // turned by 90 degrees the long axis stands upright, and mirroring keeps its place.
    const struct {
        double angle;
        bool flipped;
        std::vector<int> box;
    } cases[] = {{0, false, {55, 145, 56, 62}},
                 {std::numbers::pi / 2, false, {97, 103, 14, 104}},
                 {std::numbers::pi / 2, true, {97, 103, 14, 104}}};
    for (const auto& c : cases) {
        TAtlasOptions options;
        TImg32 raster;
        raster.SetSize(200, 120);
        raster.Fill(0);
        TSymbolRequest request = Request(kSkyGalaxy, nullptr, &raster, false);
        request.A = 30;
        request.B = 2;
        request.Angle = c.angle;
        request.Flipped = c.flipped;
        PaintCatalogSymbol(request, options);
        EXPECT_EQ(LitBox(raster), c.box) << c.angle << " " << c.flipped;
    }
}

TEST(ChartSymbols, MinorPlanetSizes) {
    TAtlasOptions options;
    TImg32 raster;
    raster.SetSize(200, 120);
    raster.Fill(0);
    const struct {
        double defaultSize;
        const char* label; // at X + round(1.1 g) + 6
    } cases[] = {{100, "112,54 Vesta 15757376"}, {20, "109,54 Vesta 15757376"}, {60, "109,54 Vesta 15757376"}};
    for (const auto& c : cases) {
        TRecordingCanvas canvas;
        TSymbolRequest request = Request(kSkyAsteroid, &canvas, &raster, false);
        request.Name = "Vesta";
        request.DefaultSize = c.defaultSize;
        PaintCatalogSymbol(request, options);
        ASSERT_EQ(canvas.Texts.size(), 1u);
        EXPECT_EQ(canvas.Texts[0], c.label) << c.defaultSize;
        EXPECT_TRUE(canvas.Calls.empty()); // on screen the canvas only takes the label
    }
}

TEST(ChartSymbols, AsteroidsFadeWithBrightness) {
    TAtlasOptions options;
    const struct {
        double brightness, opacity;
    } cases[] = {{10, 1}, {14, 1}, {16, 0.675}, {18, 0.35}, {25, 0.35}};
    for (const auto& c : cases) {
        TImg32 drawn, expected;
        drawn.SetSize(200, 120);
        drawn.Fill(0);
        expected.SetSize(200, 120);
        expected.Fill(0);
        TSymbolRequest request = Request(kSkyAsteroid, nullptr, &drawn, false);
        request.DefaultSize = 200; // g = 10
        request.Brightness = c.brightness;
        PaintCatalogSymbol(request, options);
        expected.DrawEllipse(100, 120 - 1 - 60, 10, 1, 0, 0x60C0E0, c.opacity, false);
        EXPECT_TRUE(std::equal(drawn.Pixels(), drawn.Pixels() + drawn.Count(), expected.Pixels())) << c.brightness;
        EXPECT_FALSE(Blank(drawn));
    }
}

TEST(ChartSymbols, SwitchedOffKindsDrawNothing) {
    const struct {
        int kind;
        bool TAtlasOptions::*shown;
    } cases[] = {{kSkyGalaxy, &TAtlasOptions::ShowGalaxy},
                 {kSkyGlobularCluster, &TAtlasOptions::ShowGlobular},
                 {kSkyPlanetaryNebula, &TAtlasOptions::ShowPlanetaryNebula},
                 {kSkyOpenCluster, &TAtlasOptions::ShowOpenCluster},
                 {kSkyDiffuseNebula, &TAtlasOptions::ShowDiffuseNebula},
                 {kSkyAsteroid, &TAtlasOptions::ShowAsteroids},
                 {kSkyComet, &TAtlasOptions::ShowComets},
                 {kSkyUnknown, &TAtlasOptions::ShowUncertain}};
    for (const auto& c : cases) {
        for (const bool on : {true, false}) {
            TAtlasOptions options;
            options.*c.shown = on;
            TImg32 raster;
            raster.SetSize(200, 120);
            raster.Fill(0);
            TRecordingCanvas screen, paper;
            PaintCatalogSymbol(Request(c.kind, &screen, &raster, false), options);
            PaintCatalogSymbol(Request(c.kind, &paper, nullptr, true), options);
            EXPECT_EQ(Blank(raster), !on) << c.kind;
            EXPECT_EQ(screen.Texts.empty(), !on) << c.kind;
            EXPECT_EQ(paper.Texts.empty(), !on) << c.kind;
            EXPECT_EQ(paper.Calls.empty() && paper.Bezier.empty(), !on) << c.kind;
        }
    }
    TAtlasOptions noLabels;
    noLabels.ShowLabel = false;
    TRecordingCanvas canvas;
    PaintCatalogSymbol(Request(kSkyGalaxy, &canvas, nullptr, true), noLabels);
    EXPECT_TRUE(canvas.Texts.empty());
    EXPECT_FALSE(canvas.Bezier.empty());
}

TEST(ChartSymbols, PrinterStrokes) {
    TAtlasOptions options;
    TRecordingCanvas globular;
    PaintCatalogSymbol(Request(kSkyGlobularCluster, &globular, nullptr, true), options);
    EXPECT_EQ(globular.Calls, (std::vector<std::string>{"solid", "circle 100,60 40", "move 60,60", "line 140,60",
                                                         "move 100,20", "line 100,100"}));
    TRecordingCanvas open;
    PaintCatalogSymbol(Request(kSkyOpenCluster, &open, nullptr, true), options);
    EXPECT_EQ(open.Calls, (std::vector<std::string>{"solid", "dotted", "circle 100,60 40", "solid"}));
    // A small planetary nebula grows to 10 pixels on paper: g = 40 / 4 = 10.
    TRecordingCanvas planetary;
    TSymbolRequest small = Request(kSkyPlanetaryNebula, &planetary, nullptr, true);
    PaintCatalogSymbol(small, options);
    ASSERT_GE(planetary.Calls.size(), 2u);
    EXPECT_EQ(planetary.Calls[1], "circle 100,60 10");
    EXPECT_EQ(planetary.Calls.size(), 2u + 8u);
}

TEST(PrintedStars, DiskSizes) {
    const struct {
        double d;
        int w;
        const char* call;
    } cases[] = {{10, 4, "ellipse -2,-2 63,63"}, {5, 4, "ellipse -2,-2 63,63"}, {27, 4, "ellipse 26,26 35,35"},
                 {26, 20, "ellipse 11,11 50,50"}, {0, 40, "ellipse -70,-70 131,131"}};
    for (const auto& c : cases) {
        TRecordingCanvas canvas;
        PaintPrintedStar(canvas, 30, 30, c.w, c.d);
        ASSERT_EQ(canvas.Calls.size(), 1u);
        EXPECT_EQ(canvas.Calls[0], c.call) << c.d;
    }
    TRecordingCanvas none;
    PaintPrintedStar(none, 30, 30, 4, 28);
    EXPECT_TRUE(none.Calls.empty());
}
