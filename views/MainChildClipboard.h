#pragma once
// Copy of the image window's selected part: the image itself into the program-wide image
// clipboard (id 1, the program's own copy), its rendering onto the system clipboard.
#include <QPoint>

class QPainter;
class TBitmap;
class TQImage;
class TVelmoDocument;

// The corner mark of north and east, in canvas pixels counted from the top left.
struct TNorthEastMark {
    QPoint Origin;
    QPoint NorthEnd;
    QPoint EastEnd;
    QPoint NorthText; // top left of the letter
    QPoint EastText;
};
// From the image directions of north and east (radians, FindNorthEastAngles).
TNorthEastMark NorthEastMarkGeometry(double north, double east);
// The mark of the image's solution on a top-down canvas.
void PaintNorthEastMark(QPainter& painter, const TQImage& image);

// The rectangle selection, else the mask's bounds, else the whole image. The solution goes with
// the whole image only. Out of memory: the message, and the clipboard holds no copy.
void ToClipboard(TVelmoDocument& document);
