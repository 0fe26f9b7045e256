#include "plugin/picamdesk/host/uMiscWindows.h"

#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/ModalsInFront.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>


namespace {

void SetTextColour(QWidget& control, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = control.palette();
    palette.setColor(role, colour);
    control.setPalette(palette);
}

} // namespace

void CenterFormOnWindow(QWidget& form, const QWidget* window) {
    if (window == nullptr) return;
    const QRect frame = window->frameGeometry();
    form.move(frame.center() - QPoint(form.frameGeometry().width() / 2, form.frameGeometry().height() / 2));
}

void BringToTop(QWidget& form) {
    if (form.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        RaiseBelowModal(form); // a message box asked meanwhile stays in front
        return;
    }
    // Changing the flags hides a shown window and may forget where it was.
    const QRect place = form.geometry();
    const bool visible = form.isVisible();
    form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    form.setGeometry(place);
    if (visible) form.show();
}

void KeepFormOnScreen(QWidget& form) {
    const QScreen* screen = form.screen() != nullptr ? form.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QSize size = screen->geometry().size();
    QPoint corner = form.pos();
    if (corner.x() + form.width() / 2 > size.width()) corner.setX(size.width() - 150);
    if (corner.y() + form.height() / 2 > size.height()) corner.setY(size.height() - 100);
    form.move(corner);
}

void PlaceFormRelative(QWidget& form, int dx, int dy, const QWidget* window) {
    if (window != nullptr) form.move(window->frameGeometry().topLeft() + QPoint(dx, dy));
}

void SetControlActive(QWidget& control, bool active) {
    const QColor text = QApplication::palette().color(QPalette::WindowText);
    if (qobject_cast<QLabel*>(&control) != nullptr) {
        SetTextColour(control, QPalette::WindowText, active ? text : BgrToQColor(kInactiveLabelColour));
    } else if (qobject_cast<QRadioButton*>(&control) != nullptr) {
        SetTextColour(control, QPalette::ButtonText, active ? text : BgrToQColor(kInactiveTextColour));
        SetTextColour(control, QPalette::WindowText, active ? text : BgrToQColor(kInactiveTextColour));
        control.setEnabled(active);
    } else if (qobject_cast<QLineEdit*>(&control) != nullptr || qobject_cast<QComboBox*>(&control) != nullptr) {
        SetTextColour(control, QPalette::Text, active ? text : BgrToQColor(kInactiveTextColour));
    }
}

void SetMemoFont(QWidget& memo, const std::string& family) {
    const QString name = QString::fromStdString(family);
    if (!QFontDatabase::hasFamily(name)) return;
    QFont font = memo.font();
    font.setFamily(name);
    memo.setFont(font);
}

void CloseAllImages() {
    intptr_t previous = 0;
    for (intptr_t image; (image = CallHost(HOST_FIND_IMAGE, HOST_FIND_ACTIVE, 0, 0)) != 0; previous = image) {
        if (image == previous) return; // the host did not close it
        CallHost(HOST_CLOSE_IMAGE, image, 0, 0);
        DeskServices().ProcessMessages();
    }
}
