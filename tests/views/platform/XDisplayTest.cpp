// The program's windows on a real X display: an Xvfb server of the test's own (and, where it is
// installed, the openbox window manager), with the probe program running one check there and a
// plain X client standing in for the help viewer. Without Xvfb (or openbox, for the checks that
// need a manager) the check is skipped with a message.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Whether a window manager has announced itself on the display.
bool ManagerRuns(const QString& display) {
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool runs = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom != nullptr) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            runs = reply != nullptr && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return runs;
}

class TXDisplay {
public:
    // An Xvfb server on a display number nobody holds; empty Name() when none could start.
    TXDisplay() {
        const QString server = QStandardPaths::findExecutable("Xvfb");
        if (server.isEmpty()) return;
        for (int n = 300 + static_cast<int>(getpid() % 400), tries = 0; tries < 40; ++n, ++tries) {
            if (QFile::exists(QString("/tmp/.X%1-lock").arg(n)) || QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            server_.start(server, {QString(":%1").arg(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
            if (!server_.waitForStarted(5000)) return;
            for (int wait = 0; wait < 100 && server_.state() == QProcess::Running; ++wait) {
                if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) {
                    name_ = QString(":%1").arg(n);
                    return;
                }
                QThread::msleep(50);
            }
            server_.kill(); // another run took the number first
            server_.waitForFinished(2000);
        }
    }
    ~TXDisplay() {
        for (QProcess* process : {&manager_, &server_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(3000)) process->kill();
            process->waitForFinished(1000);
        }
    }
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    const QString& Name() const { return name_; }

    // Starts openbox on the display; false when it is not installed or did not come up.
    bool StartManager() {
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (openbox.isEmpty() || name_.isEmpty()) return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", name_);
        manager_.setProcessEnvironment(environment);
        manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager_.start(openbox, {"--sm-disable"});
        if (!manager_.waitForStarted(5000)) return false;
        for (int wait = 0; wait < 100; ++wait) {
            if (ManagerRuns(name_)) return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Runs the probe with the check; its output, "PASS" when the check held.
    QString Probe(const QStringList& arguments) {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", name_);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(VELMORIX_X_WINDOW_PROBE, arguments);
        if (!probe.waitForFinished(60000)) {
            probe.kill();
            probe.waitForFinished(1000);
            return "the probe did not end";
        }
        return QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    }

private:
    QProcess server_, manager_;
    QString name_;
};

struct XDisplayCheck {
    const char* check;
    bool manager;
};

class XDisplay : public ::testing::TestWithParam<XDisplayCheck> {};

TEST_P(XDisplay, TheCheckHolds) {
    TXDisplay display;
    if (display.Name().isEmpty()) GTEST_SKIP() << "no Xvfb server could start (package xvfb)";
    if (GetParam().manager && !display.StartManager()) GTEST_SKIP() << "no window manager (package openbox)";
    QStringList arguments{GetParam().check};
    if (std::strcmp(GetParam().check, "raise") == 0) arguments << VELMORIX_X_WINDOW_PEER;
    EXPECT_EQ(display.Probe(arguments).toStdString(), "PASS");
}

INSTANTIATE_TEST_SUITE_P(Checks, XDisplay,
                         ::testing::Values(XDisplayCheck{"raise", false}, XDisplayCheck{"raise", true},
                                           XDisplayCheck{"minimise", true}, XDisplayCheck{"fit", true}),
                         [](const ::testing::TestParamInfo<XDisplayCheck>& info) {
                             return std::string(info.param.check) + (info.param.manager ? "WithManager" : "WithoutManager");
                         });

} // namespace
