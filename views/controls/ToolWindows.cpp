#include "views/controls/ToolWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// Beside a caption's text: the window's icon and its three buttons.
constexpr int kCaptionRoom = 110;
// A frame not yet known: the usual borders and title bar.
constexpr int kFrameBorder = 4, kFrameTitle = 30;

bool IsUnder(const QWidget& window, const QWidget& owner) {
    for (const QWidget* parent = window.parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (parent == &owner) return true;
    return false;
}

class TToolWindowsFollower : public QObject {
public:
    explicit TToolWindowsFollower(QWidget& mainWindow) : QObject(&mainWindow), main_(mainWindow) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &main_ && event->type() == QEvent::WindowStateChange) {
            if (main_.isMinimized())
                HideTools();
            else
                ShowHidden();
        }
        return false;
    }

private:
    void HideTools() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == &main_ || !window->isVisible() || window->windowModality() != Qt::NonModal) continue;
            if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) || !IsUnder(*window, main_)) continue;
            hidden_ << window;
            window->hide();
        }
    }

    void ShowHidden() {
        const QList<QPointer<QWidget>> hidden = std::exchange(hidden_, {});
        for (const QPointer<QWidget>& window : hidden)
            if (window && !window->isVisible()) window->show();
    }

    QWidget& main_;
    QList<QPointer<QWidget>> hidden_;
};

// Fits the window after it is shown, and again while the window manager frames and places it: the
// frame becomes known only then, without an event when the window itself did not move.
class TOnScreenWatch : public QObject {
public:
    explicit TOnScreenWatch(QWidget& form) : QObject(&form), form_(form) {
        connect(&settle_, &QTimer::timeout, this, [this] {
            if (!form_.isVisible() || shown_.elapsed() > kSettleMs) settle_.stop();
            if (form_.isVisible()) FitFormOnScreen(form_);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &form_ && event->type() == QEvent::Show) {
            shown_.start();
            settle_.start(kSettleStepMs);
            QMetaObject::invokeMethod(
                this, [this] {
                    if (form_.isVisible()) FitFormOnScreen(form_);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr int kSettleMs = 2000, kSettleStepMs = 100;
    QWidget& form_;
    QElapsedTimer shown_;
    QTimer settle_;
};

} // namespace

void ToolWindowsFollowMain(QWidget& mainWindow) { mainWindow.installEventFilter(new TToolWindowsFollower(mainWindow)); }

void FitFormOnScreen(QWidget& form) {
    const QScreen* screen = form.screen() != nullptr ? form.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const int captionWidth = form.fontMetrics().horizontalAdvance(form.windowTitle()) + kCaptionRoom;
    if (form.width() < captionWidth && form.maximumWidth() > form.minimumWidth())
        form.resize(std::min({captionWidth, form.maximumWidth(), area.width()}), form.height());
    QRect frame = form.frameGeometry();
    if (frame == form.geometry()) frame.adjust(-kFrameBorder, -kFrameTitle, kFrameBorder, kFrameBorder);
    QPoint shift(std::min(0, area.right() - frame.right()), std::min(0, area.bottom() - frame.bottom()));
    shift.rx() += std::max(0, area.left() - (frame.left() + shift.x()));
    shift.ry() += std::max(0, area.top() - (frame.top() + shift.y()));
    if (!shift.isNull()) form.move(form.pos() + shift);
}

void KeepOnScreenWhenShown(QWidget& form) { form.installEventFilter(new TOnScreenWatch(form)); }
