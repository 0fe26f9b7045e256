#include "views/MainChildClipboard.h"

#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/Astrometry.h"
#include "views/AnnotationRender.h"
#include "views/VelmoDocument.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

int Round(double x) { return static_cast<int>(std::nearbyint(x)); }

// The mark lies within this corner of the picture; only that corner is painted top-down.
constexpr int kMarkCorner = 80;

void DrawMarkOnBitmap(TBitmap& bitmap, const TQImage& image) {
    const int w = std::min(bitmap.Width(), kMarkCorner), h = std::min(bitmap.Height(), kMarkCorner);
    if (w <= 0 || h <= 0) return;
    QImage corner(w, h, QImage::Format_RGB32);
    for (int r = 0; r < h; ++r) std::copy_n(bitmap.ScanLine(r), 4 * w, corner.scanLine(r));
    {
        QPainter painter(&corner);
        PaintNorthEastMark(painter, image);
    }
    for (int r = 0; r < h; ++r) {
        uint8_t* line = bitmap.ScanLine(r);
        std::copy_n(corner.constScanLine(r), 4 * w, line);
        // The fourth byte of a bitmap pixel is a tag, not Qt's alpha.
        for (int x = 0; x < w; ++x) line[4 * x + 3] = 0;
    }
}

} // namespace

TNorthEastMark NorthEastMarkGeometry(double north, double east) {
    const double cN = std::cos(north), sN = std::sin(north), cE = std::cos(east), sE = std::sin(east);
    const QPoint origin(25 - Round(9 * cN + 9 * cE), 25 - Round(9 * sN + 9 * sE));
    return {origin,
            origin + QPoint(Round(14 * cN), Round(14 * sN)),
            origin + QPoint(Round(14 * cE), Round(14 * sE)),
            origin + QPoint(Round(22 * cN) - 3, Round(22 * sN) - 5),
            origin + QPoint(Round(22 * cE) - 3, Round(22 * sE) - 5)};
}

void PaintNorthEastMark(QPainter& painter, const TQImage& image) {
    double north = 0, east = 0;
    FindNorthEastAngles(image, north, east);
    const TNorthEastMark mark = NorthEastMarkGeometry(north, east);
    painter.save();
    painter.setPen(QPen(QColor(0x30, 0x90, 0x30), 1, Qt::SolidLine));
    painter.drawLine(mark.Origin, mark.NorthEnd);
    painter.drawLine(mark.Origin, mark.EastEnd);
    QFont font("Tahoma");
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(QColor(0x38, 0x98, 0x38));
    painter.setBackground(Qt::black);
    painter.setBackgroundMode(Qt::OpaqueMode);
    const QFontMetrics metrics(font);
    painter.drawText(mark.NorthText + QPoint(0, metrics.ascent()), "N");
    painter.drawText(mark.EastText + QPoint(0, metrics.ascent()), "E");
    painter.restore();
}

void ToClipboard(TVelmoDocument& document) {
    const TQImage& image = document.Image();
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const bool part = document.SelectionOrMaskBounds(x1, x2, y1, y2);
    if (!part) document.ImageBounds(x1, x2, y1, y2);
    const int width = x2 - x1 + 1, height = y2 - y1 + 1;
    if (width <= 0 || height <= 0) return;
    const bool whole = width == image.GetWidth() && height == image.GetHeight();

    TQImage& clip = ImageClipboard();
    try {
        clip.Allocate(width, height, image.IsColor());
    } catch (const EImageOutOfMemory&) {
        clip.SetId(0);
        ShowOutOfMemoryMessage();
        return;
    }
    clip.SetId(1);
    // A part never carries a solution: the one of an earlier copy must not stay either.
    clip.AstroValid = clip.PhotoValid = false;
    image.CopyPropertiesTo(clip, true, true, whole);
    image.CopyRegionTo(clip, x1, y1, false);
    clip.CalcMinMaxExact();
    clip.CalcBackground();

    TBitmap bitmap;
    if (!bitmap.SetSize(width, height, TPixelFormat::pf32bit)) return;
    clip.RenderToBitmap(bitmap);
    if (whole && document.AstrometryEnabled()) DrawMarkOnBitmap(bitmap, clip);
    if (Options().Run.ShowAnnotations && document.Annotations().Count() > 0) {
        // The annotations are placed in image pixels; the bitmap starts at the area's corner.
        TAnnotationList shifted;
        document.Annotations().CopyTo(shifted);
        shifted.Offset(-x1, -y1);
        RenderAnnotations(shifted, bitmap, &clip.Header());
    }
    ClipboardSetBitmap(bitmap);
}
