#pragma once
// The real program with the built camera plug-in in its program folder, driven only as a user or
// another program can: the plug-in's windows found by their names and tab titles, scripts handed
// over the remote-control link by the link's client program and what they printed read from the
// panel's output tab. The link's shared block has one name on the machine, so only the test of
// the block itself makes and removes one.
#include "app/mainwindow/fMain.h"
#include "app/pluginhost/uPluginCallback.h"
#include "app/commands/uQZMaster.h"
#include "core/LibFolders.h"
#include "core/PluginAbi.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FakeImageWindow.h"
#include "views/controls/RuntimeFolder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TPluginInHost : public TFakeWindowProgram {
public:
    static intptr_t Host(int32_t code, intptr_t p1, intptr_t p2 = 0, intptr_t p3 = 0) {
        return PluginHostCallback(code, p1, p2, p3, 0);
    }
    static void Pump(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // The program shown, with the plug-in in its folder.
    void Open() {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(VELMORIX_PICAMDESK, folder + "picamdesk.so");
        SetProgramFolderOverride(folder);
        Start();
        ShowEnabled();
    }
    void Close() {
        main->close();
        Stop();
        SetProgramFolderOverride("");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The client program's lines; the program serves it meanwhile.
    QStringList Client(const QStringList& lines) {
        const QString socket = InstanceFolder() + "VelmorixLink" + QString::number(getuid());
        QProcess process;
        process.start(VELMORIX_LINK_CLIENT, QStringList{socket} + lines);
        process.waitForStarted(5000);
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // The script status once it is the one awaited, or the last one.
    QString StatusBecomes(const QString& awaited) {
        QString last;
        for (const QDeadlineTimer deadline(60000); last != awaited && !deadline.hasExpired();) {
            last = Client({"send", "AA33", "-"}).value(0);
            if (last != awaited) Pump(50);
        }
        return last;
    }
    // The script run in the plug-in to its end; false when it was refused or did not end.
    bool RunScript(const QString& text) {
        return Client({"send", "AA31", text}) == QStringList{"answer 170"} && StatusBecomes("answer 161") == "answer 161";
    }
    // The lines the last script printed, as the panel's output tab shows them.
    QStringList Printed() const {
        const QWidget* panel = PluginWidget("FormQCCD");
        const auto* output = panel != nullptr ? dynamic_cast<QPlainTextEdit*>(TabPage(*panel, "Script output")) : nullptr;
        return output != nullptr ? output->toPlainText().split('\n', Qt::SkipEmptyParts) : QStringList();
    }
    // Its printed numbers; NaN for a line that is none, or missing.
    std::vector<double> PrintedNumbers(int count) const {
        const QStringList lines = Printed();
        std::vector<double> numbers(static_cast<size_t>(count), std::nan(""));
        for (int i = 0; i < count && i < lines.size(); ++i) {
            bool ok = false;
            const double value = lines[i].toDouble(&ok);
            if (ok) numbers[static_cast<size_t>(i)] = value;
        }
        return numbers;
    }

    // The plug-in's message boxes are answered as a person would, while the owner lives.
    static void CloseBoxesAsTheyOpen(QObject* owner) {
        auto* timer = new QTimer(owner);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        timer->start(20);
    }

    // A window of the plug-in, or one of its controls, by object name.
    template <class T = QWidget> T* PluginWidget(const char* name) const { return main->findChild<T*>(name); }
    // A control of the camera panel by object name; none before the panel opened.
    template <class T> T* Control(const char* name) const {
        auto* panel = PluginWidget("FormQCCD");
        return panel != nullptr ? panel->findChild<T*>(name) : nullptr;
    }
    // The page of the tab of that title, as a user finds it.
    static QWidget* TabPage(const QWidget& window, const QString& tab) {
        for (const QTabWidget* pages : window.findChildren<QTabWidget*>())
            for (int i = 0; i < pages->count(); ++i)
                if (pages->tabText(i) == tab) return pages->widget(i);
        return nullptr;
    }
    // The button of that text on that tab.
    static QPushButton* TabButton(const QWidget& window, const QString& tab, const QString& text) {
        QWidget* page = TabPage(window, tab);
        for (QPushButton* button : page != nullptr ? page->findChildren<QPushButton*>() : QList<QPushButton*>())
            if (button->text() == text) return button;
        return nullptr;
    }

    TAppHome home;
    TQZMaster commands;
    const std::string folder = home.root + "program/";
};
