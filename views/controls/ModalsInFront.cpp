#include "views/controls/ModalsInFront.h"

#include <QApplication>
#include <QEvent>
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

// The show event comes before the window is mapped, so the flag set there is the one the window
// system sees; changing it later would hide and re-show the window.
class TModalsInFront : public QObject {
public:
    explicit TModalsInFront(QObject* parent) : QObject(parent) { setObjectName(kWatchName); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide) return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (window == nullptr || !window->isWindow()) return false;
        if (type == QEvent::Show) {
            if (window->isModal() && !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                StayOnTopWindowShown(window)) {
                SetStayOnTop(*window, true);
                window->setProperty(kLiftedProperty, true);
            }
        } else if (window->property(kLiftedProperty).toBool()) {
            window->setProperty(kLiftedProperty, QVariant());
            SetStayOnTop(*window, false);
        }
        return false;
    }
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
