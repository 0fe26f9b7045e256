#include "views/controls/HelpViewer.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <utility>
#include <vector>

namespace {
// The viewers this run started; a viewer the user closed deletes its own entry.
std::vector<QPointer<QProcess>>& Viewers() {
    static std::vector<QPointer<QProcess>> viewers;
    return viewers;
}

std::function<void(qint64)>& StartedHandler() {
    static std::function<void(qint64)> handler;
    return handler;
}

bool StartViewer(const QString& program, const QStringList& arguments) {
    auto* viewer = new QProcess;
    viewer->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(viewer, &QProcess::finished, viewer, &QObject::deleteLater);
    viewer->start(program, arguments);
    if (!viewer->waitForStarted(5000)) {
        delete viewer;
        return false;
    }
    Viewers().emplace_back(viewer);
    if (StartedHandler()) StartedHandler()(viewer->processId());
    return true;
}

// The desktop file of the PDF handler, empty when none is set (or xdg-mime is missing).
QString PdfHandler() {
    const QString query = QStandardPaths::findExecutable("xdg-mime");
    if (query.isEmpty()) return {};
    QProcess process;
    process.start(query, {"query", "default", "application/pdf"});
    if (!process.waitForFinished(5000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

QString OpenHelpFile(const QString& path, int context) {
    if (!QFileInfo(path).isFile()) return QString("The help file \"%1\" is not installed.").arg(path);
    QStringList arguments{path};
    QString viewer = QStandardPaths::findExecutable("xchm");
    if (!viewer.isEmpty()) {
        if (context > 0) arguments.prepend("--contextid=" + QString::number(context));
    } else {
        viewer = QStandardPaths::findExecutable("kchmviewer");
    }
    if (viewer.isEmpty()) return "No viewer for help files (.chm) is installed: install xchm to read the help.";
    if (!StartViewer(viewer, arguments)) return QString("The help viewer \"%1\" did not start.").arg(viewer);
    return {};
}

void SetHelpViewerStartedHandler(std::function<void(qint64 pid)> handler) { StartedHandler() = std::move(handler); }

void CloseHelpViewers() {
    for (const QPointer<QProcess>& viewer : Viewers()) {
        if (viewer.isNull()) continue;
        viewer->disconnect();
        viewer->terminate();
        if (!viewer->waitForFinished(2000)) viewer->kill();
        viewer->waitForFinished(1000);
        delete viewer.data();
    }
    Viewers().clear();
}

QString OpenPdfFile(const QString& path) {
    const QString where = QString("The manual is the file \"%1\".").arg(path);
    if (!QFileInfo(path).isFile()) return QString("The manual \"%1\" is not installed.").arg(path);
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty() || PdfHandler().isEmpty())
        return "No program is set to open PDF files on this desktop. " + where;
    if (!QProcess::startDetached(opener, {path})) return "The desktop's PDF program did not start. " + where;
    return {};
}
