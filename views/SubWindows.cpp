#include "views/SubWindows.h"

#include "core/LibBitmap.h"
#include "views/DocumentViews.h"
#include "views/VelmoDocument.h"
#include "views/controls/ToolWindows.h"

#include <QImage>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRandomGenerator>

bool IsActiveSubWindow(const QMdiSubWindow& window) {
    if (const QMdiArea* area = window.mdiArea()) return area->activeSubWindow() == &window;
    return window.isActiveWindow();
}

void BringSubWindowToFront(QMdiSubWindow& window) {
    if (window.isMinimized()) window.showNormal();
    if (QMdiArea* area = window.mdiArea()) {
        area->setActiveSubWindow(&window);
        return;
    }
    window.raise();
    window.activateWindow();
}

void ResizeToClient(QMdiSubWindow& window, QWidget& client, int width, int height) {
    // The margins hold the frame and title bar; sizes measured before any layout ran do not.
    QMargins frame = window.contentsMargins();
    QLayout* layout = window.layout();
    if (layout) frame += layout->contentsMargins();
    window.resize(width + frame.left() + frame.right(), height + frame.top() + frame.bottom());
    if (layout) {
        layout->invalidate();
        layout->activate();
    }
    client.resize(width, height);
}

void PlaceToolWindow(QMdiSubWindow& tool, TImageView* imageView, int leftOffset) {
    auto* imageWindow = dynamic_cast<QMdiSubWindow*>(imageView);
    if (!imageWindow) return;
    if (imageWindow->isMaximized()) {
        tool.setWindowFlags(kToolWindowFlags);
        const QWidget* main = imageWindow->window();
        tool.move(main->x() + QRandomGenerator::global()->bounded(50) + leftOffset,
                  main->y() + QRandomGenerator::global()->bounded(50) + 100);
    } else if (QMdiArea* area = imageWindow->mdiArea()) {
        area->addSubWindow(&tool);
    }
}

QImage BitmapPicture(const TBitmap& bitmap) {
    // Memory row 0 is the bottom row of the picture.
    const QImage rows(bitmap.Bits(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                      QImage::Format_RGB32);
    return rows.mirrored(false, true);
}

void TRememberedSize::ApplyTo(QMdiSubWindow& window) const {
    if (Width > 200) window.resize(Width, Height);
}

void TRememberedSize::Store(const QMdiSubWindow& window) {
    Width = window.width();
    Height = window.height();
}
