#include "views/controls/HelpKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace {
constexpr const char* kProperty = "helpContext";

class THelpKeyFilter : public QObject {
public:
    std::function<void(int)> open;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !watched->isWidgetType()) return false;
        const int context = HelpContextOf(static_cast<QWidget*>(watched));
        if (context <= 0) return false;
        // Taken before the main window's F1 shortcut can answer it with the start page.
        event->accept();
        if (type == QEvent::KeyPress && !key->isAutoRepeat() && open) open(context);
        return true;
    }
};

std::unique_ptr<THelpKeyFilter>& Filter() {
    static std::unique_ptr<THelpKeyFilter> filter;
    return filter;
}
} // namespace

void SetHelpContext(QWidget& window, int context) { window.setProperty(kProperty, context); }

int HelpContextOf(const QWidget* widget) {
    // Only up to the window itself: a dialog without a page does not answer with its owner's.
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant context = widget->property(kProperty);
        if (context.isValid()) return context.toInt();
        if (widget->isWindow()) break;
    }
    return 0;
}

void InstallHelpKey(std::function<void(int context)> open) {
    std::unique_ptr<THelpKeyFilter>& filter = Filter();
    // Without an application there are no keys to watch (hooks installed by a test without one).
    if (!filter && qApp != nullptr) {
        filter = std::make_unique<THelpKeyFilter>();
        qApp->installEventFilter(filter.get());
    }
    if (filter) filter->open = std::move(open);
}

void RemoveHelpKey() {
    std::unique_ptr<THelpKeyFilter>& filter = Filter();
    if (filter && qApp != nullptr) qApp->removeEventFilter(filter.get());
    filter.reset();
}
