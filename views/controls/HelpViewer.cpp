#include "views/controls/HelpViewer.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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
    if (!QProcess::startDetached(viewer, arguments)) return QString("The help viewer \"%1\" did not start.").arg(viewer);
    return {};
}
