#pragma once
// Painting annotations over a rendered image: each figure is blended into the pixels through the
// drawing raster, each text is drawn by a QPainter on the same memory, seen through a vertical
// flip since the memory is bottom-up while the canvas counts rows from the top.
#include "core/ImaFitsHeader.h"
#include "core/Img32.h"
#include "views/AnnotationList.h"

#include <QRect>
#include <QString>

#include <string>
#include <string_view>

class QPainter;

// Every annotation in list order, then the selection frame of the last selected one. The bitmap
// must be 32-bit (else std::invalid_argument "BMP not 32 bit"); memory row 0 is image row 0.
// Without a header, texts are drawn as they are written.
void RenderAnnotations(const TAnnotationList& list, TBitmap& bitmap, const TFitsStrings* header);
// The figure into the raster, then the text on the canvas; nothing unless the raster is a view
// onto a bitmap.
void PaintAnnotation(const TAnnotation& annotation, TImg32& raster, QPainter& canvas, const TFitsStrings* header);
void PaintAnnotationText(const TAnnotation& annotation, const TImg32& raster, QPainter& canvas,
                         const TFitsStrings* header);
// Word-wrapped text in a canvas box, placed vertically by the text position.
void DrawAnnotationTextBox(const TAnnotation& annotation, QPainter& canvas, const QRect& box, const QString& text);
// A text holding a carriage return gets a blank for every carriage return and line feed.
std::string FlattenLineBreaks(std::string_view text);
void DrawSelectionFrame(const TAnnotation& annotation, TImg32& raster);
