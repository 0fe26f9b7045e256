// The plug-in host of the main window: the "pi*.so" libraries of the program folder, each bound
// to an item of the Plug-in menu whose data holds its handle. Libraries stay loaded for the run.
#include "app/mainwindow/fMain.h"

#include "app/pluginhost/uPluginCallback.h"
#include "app/commands/uQZMaster.h"
#include "atlas/uTelescopeLink.h"
#include "core/LibFolders.h"
#include "core/LibLog.h"
#include "core/LibSharedLibrary.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

void* HandleOf(const QAction* item) {
    return item != nullptr ? reinterpret_cast<void*>(item->data().value<quintptr>()) : nullptr;
}

std::string LowerFileName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// At most 79 bytes, up to the first zero.
QString BufferText(const char* buffer) {
    return QString::fromUtf8(buffer, static_cast<qsizetype>(strnlen(buffer, PLUGIN_TEXT_SIZE - 1)));
}

} // namespace

void TMainForm::BuildPluginMenu() {
    QAction* camera = Item("CCDCamera1");
    Wire("CCDCamera1", [this, camera] { CCDCamera1Click(camera); });
    QAction* separator = Menu("Plugin1")->addSeparator();
    separator->setObjectName("PluginSeparator1");
    separator->setVisible(false);
    // The star atlas's "Telescope GOTO" reaches the camera plug-in.
    SetPluginCommandLink([](int32_t kind, intptr_t p1, intptr_t p2, intptr_t p3) {
        return MainForm() != nullptr ? MainForm()->PluginCommand(kind, p1, p2, p3) : 0;
    });
}

void TMainForm::LoadPlugins() {
    if (std::exchange(pluginsLoaded_, true)) return;
    QMenu* menu = Menu("Plugin1");
    QAction* camera = Item("CCDCamera1");
    QAction* separator = menu->findChild<QAction*>("PluginSeparator1");

    std::vector<std::string> paths;
    ListFiles(ProgramFolder(), "pi*.so", paths, false);
    for (const std::string& path : paths) {
        const std::string name = LowerFileName(path);
        if (name == "pimorvan.so") continue;
        std::string error;
        void* library = OpenSharedLibrary(path, error);
        TPluginInitialize initialize = nullptr;
        if (!BindSharedLibraryEntry(library, "pi_initialize", initialize, error)) {
            LogWarning(TLogCategory::General, "Plug-in not loaded: " + error);
            CloseSharedLibrary(library);
            continue;
        }
        // Both start empty, so their last bytes end them whatever the plug-in leaves.
        char caption[PLUGIN_TEXT_SIZE] = {}, hint[PLUGIN_TEXT_SIZE] = {};
        if (initialize(PluginHostCallback, caption, hint, static_cast<QWidget*>(this)) == 0) continue;
        const QVariant handle = QVariant::fromValue(reinterpret_cast<quintptr>(library));
        if (name.find("camdesk.so") != std::string::npos) {
            camera->setData(handle);
            continue;
        }
        separator->setVisible(true);
        QAction* item = menu->addAction(BufferText(caption) + " ");
        item->setObjectName(QString::fromStdString("Plugin_" + name));
        item->setStatusTip(BufferText(hint) + " ");
        item->setData(handle);
        item->setProperty(kCommandProperty, true);
        connect(item, &QAction::triggered, this, [this, item] { CCDCamera1Click(item); });
    }
}

void TMainForm::CCDCamera1Click(QAction* item) {
    LoadPlugins();
    void* library = HandleOf(item);
    if (library == nullptr) {
        ShowErrorMessage("Error", "CCD Camera plug-in not installed");
        return;
    }
    std::string error;
    TPluginActivate activate = nullptr;
    if (!BindSharedLibraryEntry(library, "pi_activate", activate, error)) {
        ShowErrorMessage("Error", "PLUGIN ERROR: Cannot find pi_activate()");
        return;
    }
    QMdiSubWindow* window = ActiveImageForm();
    activate(PluginImageReference(window), static_cast<QWidget*>(window));
}

int32_t TMainForm::PluginCommand(int32_t kind, intptr_t p1, intptr_t p2, intptr_t p3) {
    LoadPlugins();
    void* library = HandleOf(Item("CCDCamera1"));
    std::string error;
    TPluginCommand command = nullptr;
    return BindSharedLibraryEntry(library, "pi_command", command, error) ? command(kind, p1, p2, p3) : 0;
}

void TMainForm::FinalizePlugins() {
    for (QAction* item : Menu("Plugin1")->actions()) {
        void* library = HandleOf(item);
        if (library == nullptr) continue;
        FinalizeSharedLibraryOnce<TPluginFinalize>(library, "pi_finalize",
                                                   [this](TPluginFinalize finalize) { finalize(static_cast<QWidget*>(this)); });
    }
}
