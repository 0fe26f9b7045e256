/*
 * Decides which object answers message boxes and sounds: the installed one, or a Qt object made on
 * first use. Core's message boxes are led to the same choice.
 */
#include "plugin/picamdesk/uDeskServices.h"

#include "core/LibUiHooks.h"
#include "plugin/picamdesk/uPluginLink.h"
#include "views/controls/QtUiHooks.h"

#include <QApplication>

namespace {

class TQtDeskServices final : public TDeskServices {
public:
    int MessageBox(const std::string& caption, const std::string& text, int flags) override {
        return QtMessageBox(PluginHostWindow.data(), caption, text, flags);
    }
    void Beep() override { QApplication::beep(); }
    // The system's named sounds are its alert sound here.
    void PlaySystemSound(const std::string&) override { QApplication::beep(); }
};

// Not owned: the installer must keep the object alive until it is replaced.
TDeskServices* installed = nullptr;

} // namespace

TDeskServices& DeskServices() {
    static TQtDeskServices qtServices;
    return installed != nullptr ? *installed : qtServices;
}

TDeskServices* SetDeskServices(TDeskServices* services) {
    TDeskServices* previous = installed;
    installed = services;
    return previous;
}

void InstallDeskHooks() {
    // Looks the object up at each box, so a later SetDeskServices works without installing the
    // hooks again.
    SetMessageBoxHandler([](const std::string& caption, const std::string& text, int flags) {
        return DeskServices().MessageBox(caption, text, flags);
    });
    SetCursorHandler(QtCursorHandler());
    SetClipboardHandler(QtClipboardHandler());
}
