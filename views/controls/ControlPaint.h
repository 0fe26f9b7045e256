#pragma once
// The Qt edge of the controls' painting: platform colours to Qt and rasters to images.
#include <QColor>
#include <QImage>
#include <cstdint>
#include <functional>

class TControlRaster;
class QWidget;

QColor BgrToQColor(uint32_t bgr);
uint32_t QColorToBgr(const QColor& colour);
QImage RasterToImage(const TControlRaster& raster);
// The system's grey text colour, from the widget's palette.
uint32_t GrayTextColor(const QWidget& widget);

// The short warning sound of refused keys; tests install their own to count them.
using TBeepHandler = std::function<void()>;
TBeepHandler SetControlBeepHandler(TBeepHandler handler);
void ControlBeep();
