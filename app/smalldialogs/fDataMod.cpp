/*
 * Lends out one open and one save dialog, each created on first request and reused afterwards.
 * ExecuteOpen and ExecuteSave set suffix and filter for the run, then hand over to RunIn, which
 * shows the dialog and stores the chosen path for the matching file-name getter. The size-grip
 * picture is drawn separately, once at construction and again on each DrawSizeGrip call.
 */
#include "app/smalldialogs/fDataMod.h"

#include "app/mainwindow/uSizeGrip.h"
#include "core/LibUiHooks.h"
#include "views/controls/DirCompoRules.h"
#include "views/controls/FileDialogWatching.h"

#include <QDir>
#include <QFileDialog>

// "Text|*.a;*.b|Other|*.*" becomes "Text (*.a *.b);;Other (*.*)": Qt wants the patterns in
// brackets, separated by spaces, and the entries separated by two semicolons.
QString QtDialogFilter(const QString& filter) {
    QStringList parts;
    for (const TFilterEntry& entry : ParseFilterText(filter.toStdString())) {
        QStringList patterns;
        for (const std::string& p : SplitMask(entry.mask)) patterns << QString::fromStdString(p);
        parts << QString::fromStdString(entry.text) + " (" + patterns.join(' ') + ")";
    }
    return parts.join(";;");
}

static std::unique_ptr<QFileDialog> MakeDialog(QFileDialog::AcceptMode mode) {
    auto dialog = std::make_unique<QFileDialog>();
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setSizeGripEnabled(true);
    WatchFoldersOnlyWhileShown(*dialog);
    return dialog;
}

TDMFile::TDMFile(QObject* parent) : QObject(parent) {
    setObjectName("DMFile");
    DrawSizeGrip();
}

// Defined here, where QFileDialog is a complete type, as the unique_ptr members need for deletion.
TDMFile::~TDMFile() = default;

QFileDialog* TDMFile::GenOpenDlg() {
    if (!open_) {
        open_ = MakeDialog(QFileDialog::AcceptOpen);
        open_->setObjectName("GenOpenDlg");
        // Several files can be selected in this mode, but RunIn passes on only the first.
        open_->setFileMode(QFileDialog::ExistingFiles);
        open_->setNameFilter(QtDialogFilter("Generic data file|*.*"));
    }
    return open_.get();
}

QFileDialog* TDMFile::GenSaveDlg() {
    if (!save_) {
        save_ = MakeDialog(QFileDialog::AcceptSave);
        save_->setObjectName("GenSaveDlg");
        save_->setDefaultSuffix("var");
        save_->setFileMode(QFileDialog::AnyFile);
    }
    return save_.get();
}

// Runs a dialog in folder (or the current folder) and restores the current folder afterwards.
static bool RunIn(QFileDialog& dialog, const QString& folder, QString& chosen) {
    // The current folder belongs to the whole process, so it is read before the switch and put
    // back whether or not a file was chosen.
    const QString current = QDir::currentPath();
    if (!folder.isEmpty()) QDir::setCurrent(folder);
    dialog.setDirectory(folder.isEmpty() ? current : folder);
    const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // A cancelled run leaves chosen untouched, so the getter still returns the path of the last
    // accepted run.
    if (ok) chosen = dialog.selectedFiles().first();
    QDir::setCurrent(current);
    return ok;
}

bool TDMFile::ExecuteOpen(const QString& defaultExtension, const QString& filter, const QString& initialFolder) {
    QFileDialog& open = *GenOpenDlg();
    open.setDefaultSuffix(defaultExtension);
    open.setNameFilter(QtDialogFilter(filter));
    open.selectFile(QString());
    return RunIn(open, initialFolder, openFileName_);
}

bool TDMFile::ExecuteSave(const QString& fileName, const QString& defaultExtension, const QString& initialFolder,
                          const QString& filter) {
    QFileDialog& save = *GenSaveDlg();
    save.setDefaultSuffix(defaultExtension);
    save.setNameFilter(QtDialogFilter(filter));
    save.selectFile(fileName);
    // The given folder wins over SaveFolder; when both are empty RunIn starts in the current
    // folder.
    return RunIn(save, initialFolder.isEmpty() ? SaveFolder : initialFolder, saveFileName_);
}

void TDMFile::DrawSizeGrip() {
    const TSizeGripPixels pixels = DrawSizeGripPixels(GetSystemColor(COLOR_BTNFACE));
    sizeGrip_ = QImage(kSizeGripSize, kSizeGripSize, QImage::Format_RGB32);
    for (int y = 0; y < kSizeGripSize; ++y)
        for (int x = 0; x < kSizeGripSize; ++x) {
            const uint32_t c = pixels[static_cast<size_t>(y * kSizeGripSize + x)];
            // Red sits in the lowest byte, the reverse of Qt's order: 0x00C86432 gives red 50,
            // green 100 and blue 200.
            sizeGrip_.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
}
