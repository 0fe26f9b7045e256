#include "views/controls/ModalsInFront.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr const char* kWatchName = "ModalsInFront";
constexpr const char* kLiftedProperty = "liftedInFront";

void SetStayOnTop(QWidget& window, bool on) {
    window.overrideWindowFlags(window.windowFlags().setFlag(Qt::WindowStaysOnTopHint, on));
    if (QWindow* handle = window.windowHandle()) handle->setFlags(handle->flags().setFlag(Qt::WindowStaysOnTopHint, on));
}

// A window that comes and goes on its own, not one a modal box must stay above.
bool IsPassing(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop;
}

// The show event comes before the window is mapped, so the flag and the owner set there are the
// ones the window system sees; changing the flag later would hide and re-show the window.
class TModalsInFront : public QObject {
public:
    explicit TModalsInFront(QObject* parent) : QObject(parent) { setObjectName(kWatchName); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Paint) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (window == nullptr || !window->isWindow()) return false;
        if (type == QEvent::Paint) {
            // A window shown while a modal one is up has been mapped on top of it: the modal one
            // goes in front again.
            if (covering_.removeOne(window))
                if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) modal->raise();
            return false;
        }
        if (type == QEvent::Show) {
            if (window->isModal()) {
                ShowModal(*window);
            } else if (QApplication::activeModalWidget() != nullptr && !IsPassing(*window)) {
                covering_ << window;
            }
        } else {
            covering_.removeOne(window);
            if (window->property(kLiftedProperty).toBool()) {
                window->setProperty(kLiftedProperty, QVariant());
                SetStayOnTop(*window, false);
            }
        }
        return false;
    }

private:
    void ShowModal(QWidget& window) {
        if (!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) && StayOnTopWindowShown(&window)) {
            SetStayOnTop(window, true);
            window.setProperty(kLiftedProperty, true);
        }
        // Owned by the program as a whole rather than by its parent window: the window manager
        // keeps a window transient for one window just above that one, beneath the program's
        // windows that stay on top; one transient for the program's group stays above them all.
        if (QWindow* handle = window.windowHandle()) handle->setTransientParent(nullptr);
        QPointer<QWidget> shown(&window);
        QMetaObject::invokeMethod(
            this, [shown] {
                if (shown && shown->isVisible()) {
                    shown->raise();
                    shown->activateWindow();
                }
            },
            Qt::QueuedConnection);
    }

    QList<QPointer<QWidget>> covering_;
};

QPointer<TModalsInFront>& OwnWatch() {
    static QPointer<TModalsInFront> watch;
    return watch;
}

} // namespace

void InstallModalsInFront() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || application->findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    OwnWatch() = new TModalsInFront(application);
    application->installEventFilter(OwnWatch());
}

void RemoveModalsInFront() { delete OwnWatch().data(); }

bool StayOnTopWindowShown(const QWidget* except) {
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != except && window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return true;
    return false;
}

void RaiseBelowModal(QWidget& window) {
    window.raise();
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != &window && modal->isVisible())
        modal->raise();
}
