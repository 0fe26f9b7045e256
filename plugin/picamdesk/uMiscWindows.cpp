/*
 * Centres a form by subtracting half its frame size from the centre of the window's frame.
 */
#include "plugin/picamdesk/uMiscWindows.h"

#include <QWidget>

void CenterFormOnWindow(QWidget& form, const QWidget* window) {
    if (window == nullptr) return;
    const QRect frame = window->frameGeometry();
    form.move(frame.center() - QPoint(form.frameGeometry().width() / 2, form.frameGeometry().height() / 2));
}
