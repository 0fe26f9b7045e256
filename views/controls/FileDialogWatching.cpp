#include "views/controls/FileDialogWatching.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>

namespace {

class TFolderWatchSwitch : public QObject {
public:
    explicit TFolderWatchSwitch(QFileDialog& dialog) : QObject(&dialog), dialog_(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            Watch(event->type() == QEvent::Show);
        return false;
    }

    void Watch(bool on) {
        // The widget dialog makes its model with its widgets, so it is looked up each time.
        if (auto* model = dialog_.findChild<QFileSystemModel*>())
            model->setOption(QFileSystemModel::DontWatchForChanges, !on);
    }

private:
    QFileDialog& dialog_;
};

} // namespace

void WatchFoldersOnlyWhileShown(QFileDialog& dialog) {
    auto* watchSwitch = new TFolderWatchSwitch(dialog);
    dialog.installEventFilter(watchSwitch);
    watchSwitch->Watch(dialog.isVisible());
}
