#include "app/mainwindow/uSettingsWriters.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QToolBar>

TProgramSettingsWriters::TProgramSettingsWriters(QMainWindow& window, TRecord options, TRecord formState,
                                                 TRecord registry)
    : QObject(&window), window_(window),
      options_(std::make_unique<TSettingsWriter>(this, std::move(options.text), std::move(options.write))),
      formState_(std::make_unique<TSettingsWriter>(this, std::move(formState.text), std::move(formState.write))),
      registry_(std::make_unique<TSettingsWriter>(this, std::move(registry.text), std::move(registry.write))) {
    qApp->installEventFilter(this);
}

TProgramSettingsWriters::~TProgramSettingsWriters() { qApp->removeEventFilter(this); }

bool TProgramSettingsWriters::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::Drop:
    case QEvent::Close:
        // Every widget of the program passes here, the same input once for each widget it
        // reaches: marking only restarts the writer's timer.
        options_->MarkChanged();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched == &window_ || ((qobject_cast<QToolBar*>(watched) != nullptr ||
                                     qobject_cast<QDockWidget*>(watched) != nullptr) &&
                                    watched->parent() == &window_))
            registry_->MarkChanged();
        break;
    default:
        break;
    }
    return false;
}
