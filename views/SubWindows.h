#pragma once
// What the document's windows share as MDI children: being the active child (or, standing alone
// or floating, the active window), coming to front, a client of a given size, and showing the
// program's bottom-up bitmaps.
class QImage;
class QMdiSubWindow;
class QWidget;
class TBitmap;
class TImageView;

bool IsActiveSubWindow(const QMdiSubWindow& window);
void BringSubWindowToFront(QMdiSubWindow& window);
// Resizes the window so that its client widget gets that size.
void ResizeToClient(QMdiSubWindow& window, QWidget& client, int width, int height);
// A new tool window of a document: an MDI child beside its image window, or, next to a maximised
// image, a window that floats above the main window near its top left.
void PlaceToolWindow(QMdiSubWindow& tool, TImageView* imageView);
// A top-down copy of a 32-bit bitmap, for painting.
QImage BitmapPicture(const TBitmap& bitmap);
