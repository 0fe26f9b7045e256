#include "atlas/uChartSymbols.h"

#include "atlas/uSkyProviders.h"
#include "core/Img32.h"
#include "core/LibNumeric.h"
#include "core/uVelmorix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kKappa = 0.5523f;

int Rounded(double value) { return static_cast<int>(RoundClamp(value, -1e9, 1e9)); }

// The raster point of a shape point: rows count from the bottom.
TPointD RasterPoint(const TShapeTransform& t, TShapePoint p) {
    double x = 0, y = 0;
    TransformShapePoint(t, p.U, p.V, x, y);
    return {x, t.Height - 1 - y};
}

// The four strokes from inner to outer along +u, -u, +v and -v.
void Ticks(TShapeCanvas* canvas, TImg32* raster, const TShapeTransform& t, uint32_t colour, double inner,
           double outer) {
    const TShapePoint from[] = {{inner, 0}, {-inner, 0}, {0, inner}, {0, -inner}};
    const TShapePoint to[] = {{outer, 0}, {-outer, 0}, {0, outer}, {0, -outer}};
    for (int k = 0; k < 4; ++k) {
        if (canvas != nullptr) ShapeLine(*canvas, t, from[k], to[k]);
        if (raster != nullptr) ShapeLineAA(*raster, t, colour, 1, from[k], to[k]);
    }
}

bool KindShown(int kind, const TAtlasOptions& options) {
    switch (kind) {
    case kSkyGalaxy: return options.ShowGalaxy;
    case kSkyGlobularCluster: return options.ShowGlobular;
    case kSkyPlanetaryNebula: return options.ShowPlanetaryNebula;
    case kSkyOpenCluster: return options.ShowOpenCluster;
    case kSkyDiffuseNebula: return options.ShowDiffuseNebula;
    case kSkyAsteroid: return options.ShowAsteroids;
    case kSkyComet: return options.ShowComets;
    case kSkyPlanet:
    case kSkySun:
    case kSkyMoon: return true;
    default: return options.ShowUncertain;
    }
}

void PaintLabel(const TSymbolRequest& request, const TAtlasOptions& options, double g) {
    if (options.ShowLabel && request.Canvas != nullptr)
        request.Canvas->TextOut(request.X + Rounded(1.1 * g) + (request.Printer ? 20 : 6), request.Y - 6, request.Name,
                                request.Printer ? 0x000000 : 0xF07040);
}

// A filled disk of the body's apparent size, or of its magnitude's size while that is smaller;
// the radius drawn.
double PaintSolarSystemBody(const TSymbolRequest& request, TShapeCanvas* pen, TImg32* raster) {
    const double r = std::clamp(std::max(request.DefaultSize, request.A), 2.5, 2000.0);
    if (pen != nullptr) {
        const int radius = Rounded(std::max(r, 5.0));
        pen->Ellipse(request.X - radius, request.Y - radius, request.X + radius + 1, request.Y + radius + 1);
    }
    if (raster != nullptr) {
        const uint32_t colour = request.Kind == kSkySun ? 0xFFE870 : request.Kind == kSkyMoon ? 0xD8D8D0 : 0xFFB050;
        // The disc's radius is size + 1 below 8 pixels and 2 (size + 1) - 8 from there.
        const int a = r < 8 ? Rounded(r) : Rounded((r + 8) / 2);
        DrawDiscShape(InitDiscShape(static_cast<float>(request.X), static_cast<float>(raster->Height() - request.Y - 1),
                                    colour, a - 1),
                      *raster, 1);
    }
    return r;
}

} // namespace

void TransformShapePoint(const TShapeTransform& t, double u, double v, double& x, double& y) {
    const double su = u * t.SX, sv = v * t.SY;
    const double across = su * t.Cos + sv * t.Sin;
    x = t.Flipped ? t.CX - across : t.CX + across;
    y = t.CY + (sv * t.Cos - su * t.Sin);
}

void ShapeMoveTo(TShapeCanvas& canvas, const TShapeTransform& t, double u, double v) {
    double x = 0, y = 0;
    TransformShapePoint(t, u, v, x, y);
    canvas.MoveTo(Rounded(x), Rounded(y));
}

void ShapeLineTo(TShapeCanvas& canvas, const TShapeTransform& t, double u, double v) {
    double x = 0, y = 0;
    TransformShapePoint(t, u, v, x, y);
    canvas.LineTo(Rounded(x), Rounded(y));
}

void ShapeLine(TShapeCanvas& canvas, const TShapeTransform& t, TShapePoint from, TShapePoint to) {
    ShapeMoveTo(canvas, t, from.U, from.V);
    ShapeLineTo(canvas, t, to.U, to.V);
}

void ShapeCircle(TShapeCanvas& canvas, const TShapeTransform& t, double r) {
    canvas.Circle(Rounded(t.CX), Rounded(t.CY), Rounded(r * t.SX));
}

void ShapeEllipse(TShapeCanvas& canvas, const TShapeTransform& t) {
    static const TShapePoint unit[] = {{-1, 0},      {-1, kKappa}, {-kKappa, 1}, {0, 1},       {kKappa, 1},
                                       {1, kKappa},  {1, 0},       {1, -kKappa}, {kKappa, -1}, {0, -1},
                                       {-kKappa, -1}, {-1, -kKappa}, {-1, 0}};
    std::vector<TCanvasPoint> points;
    for (const TShapePoint& p : unit) {
        double x = 0, y = 0;
        TransformShapePoint(t, p.U, p.V, x, y);
        points.push_back({Rounded(x), Rounded(y)});
    }
    canvas.PolyBezier(points);
}

void ShapeLineAA(TImg32& raster, const TShapeTransform& t, uint32_t colour, double opacity, TShapePoint from,
                 TShapePoint to) {
    const TPointD a = RasterPoint(t, from), b = RasterPoint(t, to);
    raster.DrawThickLine(colour, a.x, a.y, b.x, b.y, opacity);
}

void ShapeCircleAA(TImg32& raster, const TShapeTransform& t, uint32_t colour, bool dashed, double opacity, double r) {
    raster.DrawEllipse(t.CX, t.Height - 1 - t.CY, r * t.SX, 1, 0, colour, opacity, dashed);
}

void ShapeEllipseAA(TImg32& raster, const TShapeTransform& t, uint32_t colour, double angle, double factor) {
    const double cy = t.Height - 1 - t.CY;
    // The raster's ellipse takes an axis ratio of at most 1: the longer axis is its radius.
    if (t.SX > t.SY)
        raster.DrawEllipse(t.CX, cy, t.SX * factor, t.SY / t.SX, -angle, colour, 1, false);
    else
        raster.DrawEllipse(t.CX, cy, t.SY * factor, t.SX / t.SY, std::numbers::pi / 2 - angle, colour, 1, false);
}

void PaintCatalogSymbol(const TSymbolRequest& request, const TAtlasOptions& options) {
    const int kind = request.Kind;
    if (!KindShown(kind, options)) return;
    TShapeCanvas* pen = request.Printer ? request.Canvas : nullptr;
    TImg32* raster = request.Printer ? nullptr : request.Raster;
    if (pen == nullptr && raster == nullptr) return;
    if (kind == kSkyPlanet || kind == kSkySun || kind == kSkyMoon) {
        PaintLabel(request, options, PaintSolarSystemBody(request, pen, raster));
        return;
    }

    double g = request.DefaultSize;
    if (kind == kSkyPlanetaryNebula) g /= 4;
    if (kind == kSkyAsteroid || kind == kSkyComet) g /= 20;
    g = std::clamp(g, 3.0, 2000.0);
    double sx = g, sy = g, a = request.A, b = request.B;
    if (b > 0) {
        // The minor axis is at least 3 pixels; the axis ratio stays.
        if (b < 3) {
            a = a / b * 3;
            b = 3;
        }
        sx = a;
        sy = b;
    } else if (kind == kSkyGalaxy && b == 0) {
        sx = 0.8 * g;
    }
    if (pen != nullptr) {
        if (sx < 10) {
            const double grow = 10 / (sx + 0.1);
            sx *= grow;
            sy *= grow;
        }
        pen->SetDottedPen(false);
    }
    TShapeTransform t;
    t.CX = static_cast<float>(request.X);
    t.CY = static_cast<float>(request.Y);
    t.SX = static_cast<float>(sx);
    t.SY = static_cast<float>(sy);
    t.Sin = static_cast<float>(std::sin(request.Angle));
    t.Cos = static_cast<float>(std::cos(request.Angle));
    t.Height = raster != nullptr ? raster->Height() : 0;
    t.Flipped = request.Flipped;

    const double fade = (std::clamp(request.Brightness, 14.0, 18.0) - 14) / 4;
    switch (kind) {
    case kSkyGalaxy:
        if (pen != nullptr) ShapeEllipse(*pen, t);
        if (raster != nullptr) ShapeEllipseAA(*raster, t, 0x987888, request.Flipped ? -request.Angle : request.Angle, 1);
        g = RoundHalfEven(std::max(sx, sy));
        break;
    case kSkyGlobularCluster:
        if (pen != nullptr) {
            ShapeCircle(*pen, t, 1);
            ShapeLine(*pen, t, {-1, 0}, {1, 0});
            ShapeLine(*pen, t, {0, -1}, {0, 1});
        }
        if (raster != nullptr) {
            ShapeCircleAA(*raster, t, 0x4050C0, false, 1, 1);
            Ticks(nullptr, raster, t, 0x4050C0, 0.05, 1 - 1 / sx);
        }
        break;
    case kSkyPlanetaryNebula:
        if (pen != nullptr) {
            ShapeCircle(*pen, t, 1);
            Ticks(pen, nullptr, t, 0, 1, 1.9);
        }
        if (raster != nullptr) {
            ShapeCircleAA(*raster, t, 0x808020, false, 1, 1);
            Ticks(nullptr, raster, t, 0x808020, 1 + 1 / sx, 1.9);
        }
        break;
    case kSkyOpenCluster:
        if (pen != nullptr) {
            pen->SetDottedPen(true);
            ShapeCircle(*pen, t, 1);
            pen->SetDottedPen(false);
        }
        if (raster != nullptr) ShapeCircleAA(*raster, t, 0x60A0B8, true, 1, 1);
        break;
    case kSkyDiffuseNebula: {
        const TShapePoint corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        for (int k = 0; k < 4; ++k) {
            if (pen != nullptr) ShapeLine(*pen, t, corners[k], corners[k + 1]);
            if (raster != nullptr) ShapeLineAA(*raster, t, 0xE04030, 1, corners[k], corners[k + 1]);
        }
        break;
    }
    case kSkyAsteroid:
        if (pen != nullptr) ShapeCircle(*pen, t, 1);
        if (raster != nullptr) ShapeCircleAA(*raster, t, 0x60C0E0, false, 1 - 0.65 * fade, 1);
        break;
    case kSkyComet: {
        const TShapePoint tails[][2] = {{{1.2, 0.5}, {3.5, 1.2}}, {{1.2, -0.5}, {3.5, -1.2}}};
        if (pen != nullptr) {
            ShapeCircle(*pen, t, 1);
            for (const auto& tail : tails) ShapeLine(*pen, t, tail[0], tail[1]);
        }
        if (raster != nullptr) {
            const double opacity = 1 - 0.7 * fade;
            ShapeCircleAA(*raster, t, 0x3088FF, false, opacity, 1);
            for (const auto& tail : tails) ShapeLineAA(*raster, t, 0x3090FF, opacity, tail[0], tail[1]);
        }
        break;
    }
    default: {
        const TShapePoint ends[][2] = {{{1, 1}, {-1, -1}}, {{-1, 1}, {1, -1}}};
        for (const auto& line : ends) {
            if (pen != nullptr) ShapeLine(*pen, t, line[0], line[1]);
            if (raster != nullptr) ShapeLineAA(*raster, t, 0x808080, 1, line[0], line[1]);
        }
        break;
    }
    }
    PaintLabel(request, options, g);
}

void PaintPrintedStar(TShapeCanvas& canvas, int x, int y, int w, double d) {
    if (d > 27) return;
    const double size = std::pow(1.13, 27 - std::max(d, 10.0)) * (w + 1) * 0.8;
    const int r = std::clamp(Rounded(size), std::min(w, 8), 100);
    canvas.Ellipse(x - r, y - r, x + r + 1, y + r + 1);
}
