#include "plugin/picamdesk/host/uDeskServices.h"

#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "plugin/picamdesk/host/uPluginLink.h"
#include "plugin/picamdesk/host/uReplaceable.h"
#include "views/controls/DirCompoRules.h"
#include "views/controls/ModalsInFront.h"
#include "views/controls/QtText.h"
#include "views/controls/QtUiHooks.h"
#include "views/platform/AlpacaChooser.h"
#include "views/platform/IndiDevices.h"
#include "views/platform/Automation.h"
#include "views/platform/Sounds.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QProcess>
#include <QThread>

namespace {


// "Text|*.a;*.b" as Qt writes it: "Text (*.a *.b)".
QString QtFilter(const std::string& filter) {
    QStringList entries;
    for (const TFilterEntry& entry : ParseFilterText(filter)) {
        QStringList masks;
        for (const std::string& mask : SplitMask(entry.mask)) masks << Q(mask);
        entries << Q(entry.text) + " (" + masks.join(' ') + ")";
    }
    return entries.join(";;");
}

bool Chosen(const QString& chosen, std::string& fileName) {
    if (chosen.isEmpty()) return false;
    fileName = chosen.toStdString();
    return true;
}

class TQtDeskServices final : public TDeskServices {
public:
    TQtDeskServices() { clock_.start(); }
    int MessageBox(const std::string& caption, const std::string& text, int flags) override {
        return QtMessageBox(PluginHostWindow.data(), caption, text, flags);
    }
    void Beep() override { QApplication::beep(); }
    void PlaySystemSound(const std::string& name) override { PlayNamedSystemSound(name); }
    bool PlayWaveFile(const std::string& fileName) override { return ::PlayWaveFile(Q(fileName)); }
    std::unique_ptr<TAutomationObject> CreateObject(const std::string& programId) override {
        return CreateAutomationObject(programId);
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(PluginHostWindow.data(), Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
        if (ok) value = answer.toStdString();
        return ok;
    }
    bool OpenFileDialog(const std::string& title, const std::string& filter, const std::string& folder,
                        std::string& fileName) override {
        return Chosen(QFileDialog::getOpenFileName(PluginHostWindow.data(), Q(title), Q(folder), QtFilter(filter)),
                      fileName);
    }
    bool SaveFileDialog(const std::string& title, const std::string& filter, const std::string& folder,
                        std::string& fileName) override {
        return Chosen(QFileDialog::getSaveFileName(PluginHostWindow.data(), Q(title), Q(folder + fileName),
                                                   QtFilter(filter)),
                      fileName);
    }
    uint32_t TickCount() override { return static_cast<uint32_t>(clock_.elapsed()); }
    double NowUTC() override { return ::NowUTC(); }
    void Sleep(int ms) override { QThread::msleep(static_cast<unsigned long>(std::max(ms, 0))); }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override {
        QStringList list;
        for (const std::string& argument : arguments) list << Q(argument);
        return QProcess::startDetached(Q(program), list);
    }
    bool PowerOff() override {
        // logind's manager; false: no authentication dialog, the caller's rights decide.
        QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               QDBusConnection::systemBus());
        return manager.isValid() && manager.call("PowerOff", false).type() != QDBusMessage::ErrorMessage;
    }

private:
    QElapsedTimer clock_;
};

TReplaceable<TDeskServices, TQtDeskServices> services;

} // namespace

TDeskServices& DeskServices() { return services.Get(); }

TDeskServices* SetDeskServices(TDeskServices* replacement) { return services.Set(replacement); }

void InstallDeskHooks() {
    SetMessageBoxHandler([](const std::string& caption, const std::string& text, int flags) {
        return DeskServices().MessageBox(caption, text, flags);
    });
    SetCursorHandler(QtCursorHandler());
    SetClipboardHandler(QtClipboardHandler());
    InstallModalsInFront();
    RegisterAlpacaClasses();
    RegisterIndiClasses();
}
