#include "app/uQtHooks.h"

#include "app/uSystemColors.h"
#include "core/LibUiHooks.h"
#include "views/controls/QtUiHooks.h"

#include <QApplication>

void InstallQtHooks() {
    SetMessageBoxHandler([](const std::string& caption, const std::string& text, int flags) {
        return QtMessageBox(QApplication::activeWindow(), caption, text, flags);
    });
    SetCursorHandler(QtCursorHandler());
    SystemColors().ReadFromPalette();
    SetSysColorHandler([](int index) { return SystemColors().Get(index); });
    SetClipboardHandler(QtClipboardHandler());
}

void RemoveQtHooks() {
    SetMessageBoxHandler({});
    SetCursorHandler({});
    SetSysColorHandler({});
    SetClipboardHandler({});
}
