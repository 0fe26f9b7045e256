#pragma once
// The chart symbols of non-stellar objects, drawn from unit shapes through a small placement
// transform: anti-aliased into the chart raster on screen, with plain pen strokes on paper.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TImg32;
struct TAtlasOptions;

struct TCanvasPoint {
    int X = 0;
    int Y = 0;
};

// The few drawing calls the symbols need from a printer page (or any other pen-and-brush canvas).
class TShapeCanvas {
public:
    virtual ~TShapeCanvas() = default;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // A full circle outline about cx, cy.
    virtual void Circle(int cx, int cy, int r) = 0;
    // Cubic Bézier segments: a start point and three points per segment.
    virtual void PolyBezier(const std::vector<TCanvasPoint>& points) = 0;
    // The ellipse inside the box x1, y1 (inclusive) to x2, y2 (exclusive), with the current brush.
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    virtual void SetDottedPen(bool dotted) = 0;
    // Text with a transparent background; colour is 0xRRGGBB.
    virtual void TextOut(int x, int y, std::string_view text, uint32_t colour) = 0;
};

// One symbol placement: centre in device pixels, scales along the symbol's own axes, rotation,
// the raster height (raster rows count from the bottom) and the mirror flag.
struct TShapeTransform {
    float CX = 0, CY = 0;
    float SX = 1, SY = 1;
    float Sin = 0, Cos = 1;
    int Height = 0;
    bool Flipped = false;
};

struct TShapePoint {
    double U = 0, V = 0;
};

void TransformShapePoint(const TShapeTransform& t, double u, double v, double& x, double& y);

// Pen strokes on a canvas.
void ShapeMoveTo(TShapeCanvas& canvas, const TShapeTransform& t, double u, double v);
void ShapeLineTo(TShapeCanvas& canvas, const TShapeTransform& t, double u, double v);
void ShapeLine(TShapeCanvas& canvas, const TShapeTransform& t, TShapePoint from, TShapePoint to);
void ShapeCircle(TShapeCanvas& canvas, const TShapeTransform& t, double r);
void ShapeEllipse(TShapeCanvas& canvas, const TShapeTransform& t);

// Anti-aliased strokes on the raster; colours are 0xRRGGBB.
void ShapeLineAA(TImg32& raster, const TShapeTransform& t, uint32_t colour, double opacity, TShapePoint from,
                 TShapePoint to);
void ShapeCircleAA(TImg32& raster, const TShapeTransform& t, uint32_t colour, bool dashed, double opacity, double r);
void ShapeEllipseAA(TImg32& raster, const TShapeTransform& t, uint32_t colour, double angle, double factor);

// One object's symbol. On paper Canvas takes everything; on screen Raster takes the symbol and
// Canvas (when given) the label.
struct TSymbolRequest {
    TShapeCanvas* Canvas = nullptr;
    TImg32* Raster = nullptr;
    int X = 0, Y = 0;
    bool Printer = false;
    std::string Name;
    int Kind = 0;
    bool Flipped = false;
    double Angle = 0;        // radians
    double A = 0, B = 0;     // semi-axes in pixels, 0 without a size
    double Brightness = 0;   // fades minor planets from 14 to 18
    double DefaultSize = 0;  // pixels
};

// Nothing at all (no label either) when the switch of the object's kind is off.
void PaintCatalogSymbol(const TSymbolRequest& request, const TAtlasOptions& options);
// A star on paper: a disk sized by the magnitude d for the unit w; nothing fainter than 27.
void PaintPrintedStar(TShapeCanvas& canvas, int x, int y, int w, double d);
