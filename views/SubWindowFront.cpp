#include "views/SubWindowFront.h"

#include <QMdiArea>
#include <QMdiSubWindow>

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
