#include "app/uQtHooks.h"

#include "app/fSplash.h"
#include "app/uSystemColors.h"
#include "core/LibFolders.h"
#include "core/LibUiHooks.h"
#include "core/uPictureDecoder.h"
#include "views/controls/HelpKey.h"
#include "views/controls/HelpViewer.h"
#include "views/controls/ModalsInFront.h"
#include "views/controls/QtUiHooks.h"
#include "views/platform/ProcessWindows.h"

#include <QApplication>
#include <QDebug>

void InstallQtHooks() {
    SetMessageBoxHandler([](const std::string& caption, const std::string& text, int flags) {
        return QtMessageBox(QApplication::activeWindow(), caption, text, flags);
    });
    SetCursorHandler(QtCursorHandler());
    InstallModalsInFront();
    SystemColors().ReadFromPalette();
    SetSysColorHandler([](int index) { return SystemColors().Get(index); });
    SetClipboardHandler(QtClipboardHandler());
    SetHelpHandler([](int context) {
        const QString problem = OpenHelpFile(QString::fromStdString(DataFolder() + HelpFileName()), context);
        if (!problem.isEmpty()) ShowInfoMessage("Help", problem.toStdString());
    });
    InstallHelpKey([](int context) { ShowHelpContext(context); });
    SetHelpViewerStartedHandler(RaiseWindowOfProcessWhenShown);
    // No window shows the outside decoders' remarks on a picture: they go to the program's warning
    // log (standard error or the journal). Also called on the reading threads; qWarning is safe there.
    SetPictureWarningHandler(
        [](const std::string& text) { qWarning().noquote() << "Picture decoder:" << QString::fromStdString(text); });
}

void RemoveQtHooks() {
    RemoveModalsInFront();
    SetMessageBoxHandler({});
    SetCursorHandler({});
    SetSysColorHandler({});
    SetClipboardHandler({});
    RemoveHelpKey();
    CloseHelpViewers();
    SetHelpViewerStartedHandler({});
    SetHelpHandler({});
    SetPictureWarningHandler({});
}
