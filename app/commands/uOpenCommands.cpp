#include "app/commands/uOpenCommands.h"

#include "app/mainwindow/fMain.h"
#include "app/commands/uFileCommands.h"
#include "app/commands/uOpenImage.h"
#include "app/commands/uOpenPreview.h"
#include "app/uFileNameText.h"
#include "app/mainwindow/uRecentFiles.h"
#include "core/ImaColor.h"
#include "core/ImaReaders.h"
#include "core/uVelmorix.h"
#include "views/FCDialogs.h"
#include "views/VelmoDocument.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

TOpenVelmoDialog* OpenDialog(TOpenPreview*& preview) {
    static QPointer<TOpenVelmoDialog> dialog;
    static TOpenPreview* bound = nullptr;
    if (!dialog) {
        dialog = new TOpenVelmoDialog(MainForm());
        dialog->setObjectName("AOpenDlg");
        // The Preferences' folder for opening images is where the first open starts; later ones
        // start where the user last was.
        const std::string& openDir = Options().File.OpenDir;
        if (!openDir.empty() && QFileInfo(QString::fromStdString(openDir)).isDir())
            dialog->setDirectory(QString::fromStdString(openDir));
        bound = new TOpenPreview(*dialog);
    }
    preview = bound;
    return dialog;
}

} // namespace

void OpenWithDialog(const std::function<void(TVelmoDocument&)>& opened) {
    TOpenPreview* preview = nullptr;
    TOpenVelmoDialog* dialog = OpenDialog(preview);
    preview->Prepare();
    if (!dialog->Execute()) return;
    QCoreApplication::processEvents();
    const QStringList chosen = dialog->selectedFiles();
    for (int i = 0; i < chosen.size(); ++i) {
        const std::string path = ChosenFileBytes(chosen[i]);
        TVelmoDocument* document = OpenImage(path, false);
        if (i == 0 && document != nullptr) AddRecentFile(path, document->IconBitmap());
        if (document != nullptr && opened) opened(*document);
    }
}

TVelmoDocument* PasteAsNew() {
    if (ClipboardPictureToRead()) {
        TQImage& clipboard = ImageClipboard();
        if (clipboard.Id() == 1) {
            clipboard.SetImageSize(16, 16, clipboard.IsColor());
            clipboard.SetId(0);
        }
        TVelmoDocument* document = OpenImage(kClipboardFileName, false);
        if (document != nullptr) {
            document->SetModified(true);
            document->AssignDefaultName(dnNoName);
        }
        return document;
    }
    return PasteClipboardCopyAsNew();
}
