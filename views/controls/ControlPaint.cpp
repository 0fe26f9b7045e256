/*
 * Converts between platform colours, whose low byte is red, and Qt's colours and images, and cuts
 * out transparent backgrounds. It also holds the replaceable warning sound.
 */
#include "views/controls/ControlPaint.h"

#include "views/controls/ControlRaster.h"

#include <QApplication>
#include <QWidget>

namespace {
TBeepHandler gBeep;
}

QColor BgrToQColor(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QColor RgbToQColor(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

uint32_t QColorToBgr(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
           static_cast<uint32_t>(colour.blue()) << 16;
}

QImage RasterToImage(const TControlRaster& raster) {
    QImage image(raster.Width(), raster.Height(), QImage::Format_RGB32);
    for (int y = 0; y < raster.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < raster.Width(); ++x) {
            const uint32_t c = raster.Pixel(x, y);
            line[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
    }
    return image;
}

// Changes a converted copy, so the source stays as it was. The comparison ignores alpha, and
// matching pixels become 0, which is fully transparent.
QImage WithTransparentColour(const QImage& source, uint32_t bgr) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = BgrToQColor(bgr).rgb() & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    return image;
}

QImage WithTransparentCorner(const QImage& source) {
    // A null image has no bottom-left pixel to read.
    if (source.isNull()) return {};
    return WithTransparentColour(source, QColorToBgr(source.pixelColor(0, source.height() - 1)));
}

// Asks for the Disabled group by name, so an enabled widget yields the grey as well.
uint32_t GrayTextColor(const QWidget& widget) {
    return QColorToBgr(widget.palette().color(QPalette::Disabled, QPalette::WindowText));
}

// Hands back the handler it replaces so that a caller can put it back; installing an empty one
// brings back the system beep.
TBeepHandler SetControlBeepHandler(TBeepHandler handler) {
    TBeepHandler previous = std::move(gBeep);
    gBeep = std::move(handler);
    return previous;
}

void ControlBeep() {
    if (gBeep)
        gBeep();
    else
        QApplication::beep();
}
