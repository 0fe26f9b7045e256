#include "views/ToolWindows.h"

#include "views/VelmoDocument.h"

#include <QMdiArea>
#include <QMdiSubWindow>

void AddToDocumentArea(QMdiSubWindow& window, const TVelmoDocument& document) {
    auto* image = dynamic_cast<QMdiSubWindow*>(document.ImageView());
    if (QMdiArea* area = image ? image->mdiArea() : nullptr) area->addSubWindow(&window);
}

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

void TRememberedSize::ApplyTo(QMdiSubWindow& window) const {
    if (Width > 200) window.resize(Width, Height);
}

void TRememberedSize::Store(const QMdiSubWindow& window) {
    Width = window.width();
    Height = window.height();
}
