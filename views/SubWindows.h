#pragma once
// What the document's windows share as MDI children: being the active child (or, standing alone
// or floating, the active window), coming to front, placement beside the image window, a client
// of a given size, the remembered size of each kind of window, and showing the program's
// bottom-up bitmaps.
class QImage;
class QMdiSubWindow;
class QWidget;
class TBitmap;
class TImageView;
class TVelmoDocument;

bool IsActiveSubWindow(const QMdiSubWindow& window);
void BringSubWindowToFront(QMdiSubWindow& window);
// Adds the window to the MDI area of the document's image window (it stands alone without one).
void AddToDocumentArea(QMdiSubWindow& window, const TVelmoDocument& document);
// Resizes the window so that its client widget gets that size.
void ResizeToClient(QMdiSubWindow& window, QWidget& client, int width, int height);
// A new tool window of a document: an MDI child beside its image window, or, next to a maximised
// image, a window that floats above the main window near its top left.
void PlaceToolWindow(QMdiSubWindow& tool, TImageView* imageView);
// A top-down copy of a 32-bit bitmap, for painting.
QImage BitmapPicture(const TBitmap& bitmap);

// The size a kind of window had when it last closed (width -1 at start): applied when the width
// exceeds 200.
struct TRememberedSize {
    int Width = -1;
    int Height = -1;
    void ApplyTo(QMdiSubWindow& window) const;
    void Store(const QMdiSubWindow& window);
};
