#pragma once
// The Qt edge of the controls' painting: platform colours to Qt and rasters to images.
#include <QColor>
#include <QImage>
#include <cstdint>
#include <functional>

class TControlRaster;
class QWidget;

QColor BgrToQColor(uint32_t bgr);
// 0x00RRGGBB, as colours are written in settings and tables.
QColor RgbToQColor(uint32_t rgb);
uint32_t QColorToBgr(const QColor& colour);
QImage RasterToImage(const TControlRaster& raster);
// A copy in which every pixel of the given colour (0x00BBGGRR) is transparent.
QImage WithTransparentColour(const QImage& source, uint32_t bgr);
// The same with the colour of the bottom-left pixel, as glyphs and pictures are made transparent.
QImage WithTransparentCorner(const QImage& source);
// The system's grey text colour, from the widget's palette.
uint32_t GrayTextColor(const QWidget& widget);

// The short warning sound of refused keys; tests install their own to count them.
using TBeepHandler = std::function<void()>;
TBeepHandler SetControlBeepHandler(TBeepHandler handler);
void ControlBeep();
