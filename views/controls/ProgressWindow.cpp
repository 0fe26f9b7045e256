#include "views/controls/ProgressWindow.h"

#include <QKeyEvent>

TProgressWindow::TProgressWindow(QWidget* mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      mainWindow_(mainWindow) {}

void TProgressWindow::showEvent(QShowEvent* event) {
    if (mainWindow_ != nullptr) mainWindow_->setEnabled(false);
    QDialog::showEvent(event);
}

void TProgressWindow::hideEvent(QHideEvent* event) {
    if (mainWindow_ != nullptr) mainWindow_->setEnabled(true);
    QDialog::hideEvent(event);
}

void TProgressWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) RequestCancel();
    QDialog::keyReleaseEvent(event);
}

// Escape would close the window.
void TProgressWindow::reject() { RequestCancel(); }
