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
// Resizes the window so that its client widget gets that size, by the frame the window has where it
// stands now: place it first (an MDI child gets its title bar in the area).
void ResizeToClient(QMdiSubWindow& window, QWidget& client, int width, int height);
// A new tool window of a document: an MDI child beside its image window, or, next to a maximised
// image, a window that floats above the main window, leftOffset + up to 50 pixels right of its
// left edge and 100 + up to 50 below its top.
void PlaceToolWindow(QMdiSubWindow& tool, TImageView* imageView, int leftOffset = 200);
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
