#pragma once
// F1 pressed inside a window as the user would: in its first control that takes the focus, with
// the program's key watch installed for as long as the guard lives.
#include "core/LibUiHooks.h"
#include "views/controls/HelpKey.h"

#include <QTest>
#include <QWidget>

class THelpKeyGuard {
public:
    THelpKeyGuard() { InstallHelpKey([](int context) { ShowHelpContext(context); }); }
    ~THelpKeyGuard() { RemoveHelpKey(); }
    THelpKeyGuard(const THelpKeyGuard&) = delete;
    THelpKeyGuard& operator=(const THelpKeyGuard&) = delete;
};

inline void PressF1In(QWidget& window) {
    QWidget* target = &window;
    for (QWidget* child : window.findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus && child->window() == &window) {
            target = child;
            break;
        }
    QTest::keyClick(target, Qt::Key_F1);
}
