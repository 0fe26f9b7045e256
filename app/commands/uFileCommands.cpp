/*
 * Makes, saves, closes, copies and pastes images by steering documents, dialogs and the two
 * clipboards. A dialog save goes from SaveWithDialog, which settles path, filter and bit depth,
 * through SaveImageFile, which picks data or view, to SaveDataFile or SaveViewFile, which write
 * the file and adjust the document's flags. Copy and paste share the image clipboard, whose Id of
 * 1 marks the program's own exact copy, and ClipboardOwner, which records the system clipboard
 * content that went with it. The save dialogs, their runner and their last filters are static and
 * outlive a single command.
 */
#include "app/commands/uFileCommands.h"

#include "app/smalldialogs/fDataMod.h"
#include "app/smalldialogs/fJpeg.h"
#include "app/mainwindow/fMain.h"
#include "app/smalldialogs/fNew.h"
#include "app/commands/uDocumentLink.h"
#include "app/commands/uQZMaster.h"
#include "app/mainwindow/uRecentFiles.h"
#include "app/commands/uRefusals.h"
#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/ImaReaders.h"
#include "core/ImaWriters.h"
#include "core/LibBitmap.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/IPCompose.h"
#include "views/MainChildClipboard.h"
#include "views/VelmoDocument.h"
#include "views/controls/FileDialogWatching.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

// Empty until SetSaveDialogRunner fills it; RunSaveDialog takes an empty runner as the sign to use
// the Qt dialog.
TSaveDialogRunner& DialogRunner() {
    static TSaveDialogRunner runner;
    return runner;
}

} // namespace

// A change of the file type puts its extension on the name typed so far.
QFileDialog* SaveDialog(TSaveKind kind) {
    // The main window is the dialogs' parent and deletes them with itself. QPointer then turns
    // null, so a later call builds a new dialog instead of returning a dangling pointer.
    static QPointer<QFileDialog> dialogs[2];
    QPointer<QFileDialog>& dialog = dialogs[kind == TSaveKind::Data ? 0 : 1];
    if (dialog) return dialog;
    dialog = new QFileDialog(MainForm());
    dialog->setObjectName(kind == TSaveKind::Data ? "SaveDlgADU" : "SaveDlgView");
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(QtDialogFilter(SaveDialogFilter(kind)).split(";;"));
    WatchFoldersOnlyWhileShown(*dialog);
    QFileDialog* d = dialog;
    QObject::connect(d, &QFileDialog::filterSelected, d, [d, kind](const QString& filter) {
        // Filter indexes count from 1. A text not in the list gives -1 + 1 = 0, for which
        // DefaultSaveExtension answers an empty string, so the name stays as typed, just as for
        // "All files".
        const int index = static_cast<int>(d->nameFilters().indexOf(filter)) + 1;
        const std::string extension = DefaultSaveExtension(kind, index);
        if (extension.empty()) return;
        const QStringList chosen = d->selectedFiles();
        // Only the last extension is dropped: "m31.sum.fit" becomes "m31.sum.png" when the PNG
        // filter is picked.
        const QString name = chosen.isEmpty() ? QString() : QFileInfo(chosen.first()).completeBaseName();
        if (!name.isEmpty()) d->selectFile(name + QString::fromStdString(extension));
    });
    return dialog;
}

namespace {

bool RunSaveDialog(TSaveKind kind, std::string& fileName, int& filterIndex) {
    if (DialogRunner()) return DialogRunner()(kind, fileName, filterIndex);
    QFileDialog* dialog = SaveDialog(kind);
    dialog->selectNameFilter(dialog->nameFilters().value(filterIndex - 1));
    const QFileInfo name(QString::fromStdString(fileName));
    // A bare file name leaves the dialog in the folder it last showed; only an absolute one moves
    // it.
    if (name.isAbsolute()) dialog->setDirectory(name.absolutePath());
    dialog->selectFile(name.fileName());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
    fileName = dialog->selectedFiles().first().toStdString();
    filterIndex = static_cast<int>(dialog->nameFilters().indexOf(dialog->selectedNameFilter())) + 1;
    return true;
}

// The filter each save dialog shows when it next opens: the one last confirmed.
int& CurrentFilter(TSaveKind kind) {
    static int filters[2] = {1, 1};
    return filters[kind == TSaveKind::Data ? 0 : 1];
}

void UpdatePasteItems() {
    if (TMainForm* main = MainForm()) main->UpdatePasteItems();
}

// Where a save dialog starts: the folder the Preferences set for saving, else the folder the
// document's file is in; empty (the dialog's own folder) for a file that never had one.
std::string SaveFolderOf(const TVelmoDocument& document) {
    const std::string& saveDir = Options().File.SaveDir;
    // A folder that is set but does not exist is passed over in favour of the document's own. Both
    // results end in "/" because SaveWithDialog appends the file name directly.
    if (!saveDir.empty() && QFileInfo(QString::fromStdString(saveDir)).isDir())
        return QDir(QString::fromStdString(saveDir)).absolutePath().toStdString() + "/";
    const QFileInfo file(QString::fromStdString(document.FileName()));
    if (file.isAbsolute() && file.absoluteDir().exists()) return file.absolutePath().toStdString() + "/";
    return {};
}

} // namespace

// Tied to scope, so the cursor is reset on early returns and exceptions too.
TBusyCursor::TBusyCursor() { SetHourglassCursor(); }
TBusyCursor::~TBusyCursor() { SetDefaultCursor(); }

// Hands back the earlier runner so that the caller can reinstall it; passing an empty one brings
// the Qt dialog back.
TSaveDialogRunner SetSaveDialogRunner(TSaveDialogRunner runner) {
    TSaveDialogRunner previous = std::move(DialogRunner());
    DialogRunner() = std::move(runner);
    return previous;
}

TVelmoDocument* NewImage(int width, int height, int zoom, bool colour) {
    // The dialog replaces all three values, width, height and colour, and what it gives still has
    // to pass the range check below. The active image, if there is one, only supplies the starting
    // values.
    if (width == kAskValue) {
        TFormNew dialog(MainForm());
        if (TVelmoDocument* active = ActiveDocument()) dialog.PrimeFromImage(active->Image());
        if (dialog.exec() != QDialog::Accepted) return nullptr;
        dialog.GetValues(width, height, colour);
    }
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    std::unique_ptr<TVelmoDocument> made = CreateEmptyDocument(width, height, colour, false);
    // Until release() the unique_ptr still owns the document, so a failed view deletes it and
    // nothing half made stays behind.
    if (!made || !made->CreateView(zoom)) return nullptr;
    TVelmoDocument* document = made.release(); // its window owns it now
    TQImage& image = document->Image();
    image.WriteGeometry();
    image.Fill(0);
    image.SetVisu(0, 0, 65535);
    ShowNewDocument(*document);
    return document;
}

void ShowNewDocument(TVelmoDocument& document) {
    if (!document.IsFloatData()) document.RoundPixels();
    document.AssignDefaultName(dnNoName);
    document.Image().GetMask().SetModified();
    document.UpdateAndShow();
    document.SetModified(true);
}

bool SaveWithDialog(TSaveKind kind, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document)) return false;
    // A working copy: cancelling the dialog leaves the remembered filter untouched. It is stored
    // once the dialog is confirmed, even if the overwrite question is then declined.
    int filter = CurrentFilter(kind);
    std::string fileName = SaveFolderOf(*document) + document->NameWithExtension(DefaultSaveExtension(kind, filter));
    if (!RunSaveDialog(kind, fileName, filter)) return false;
    const std::string path = SaveDialogPath(fileName, kind, filter);
    // A typed extension chose the format: the next save proposes it too.
    if (const int typed = SaveFilterOfName(path, kind, filter); typed != 0) filter = typed;
    CurrentFilter(kind) = filter;
    // Read after the typed extension has had its say, since that may have moved the filter to
    // another entry with its own bit depth.
    const bool sixteenBit = kind == TSaveKind::View && IsSixteenBitViewFilter(filter);
    // The dialog asked about the name typed; a file of the other name written would go unasked.
    if (path != fileName && QFileInfo::exists(QString::fromStdString(path)) &&
        AskOkCancel(TranslateString("Save"), path + "\r" + TranslateString("File already exists. Overwrite ?")) != IDOK)
        return false;
    TBusyCursor busy;
    return SaveImageFile(path, kind == TSaveKind::Data, document, true, sixteenBit);
}

bool SaveImageFile(const std::string& path, bool data, TVelmoDocument* document, bool enterInRecentList,
                   bool sixteenBit, int fitsCode) {
    if (!GivenOrActiveDocument(document)) return false;
    // A view format overrules the caller: "m31.jpg" asked for as data goes to SaveViewFile.
    if (IsViewFormat(SaveFormatOf(path, data, sixteenBit))) data = false;
    const bool saved = data ? SaveDataFile(path, *document, fitsCode) : SaveViewFile(path, *document, sixteenBit);
    if (saved && enterInRecentList) AddRecentFile(path, document->IconBitmap());
    return saved;
}

void OptimizeJpeg(TVelmoDocument& document) {
    TBitmap* view = document.ViewBitmap();
    if (view == nullptr) return;
    TFormJpeg& dialog = JpegDialog();
    // The mark is drawn into the view before the dialog receives the bitmap, so the preview is
    // made from the marked picture.
    document.DrawNEMark();
    dialog.SetBitmap(view);
    if (dialog.exec() != QDialog::Accepted) document.RedrawForNEMark();
}

bool SaveDataFile(const std::string& path, TVelmoDocument& document, int fitsCode) {
    TBusyCursor busy;
    // Pending header edits and the program's keys must be in the header before the image is
    // written, or the file would lack them. Name and flags change only after a successful write,
    // so a failure leaves the document modified under its old name.
    document.CommitHeaderEdits();
    AddSaveKeys(document);
    if (!SaveImageData(document.Image(), path, SaveFormatOf(path, true, false), fitsCode)) {
        ShowWriteError();
        return false;
    }
    document.SetFileName(path);
    document.SetNeverSaved(false);
    document.SetModified(false);
    document.SetAnnotationsModified(false);
    return true;
}

bool SaveViewFile(const std::string& path, TVelmoDocument& document, bool sixteenBit) {
    TBitmap* view = document.ViewBitmap();
    bool written = false;
    if (view != nullptr) {
        // The mark goes into the view bitmap itself for the time of the write; RedrawForNEMark
        // follows whether or not the write succeeded.
        document.DrawNEMark();
        written = SaveImageView(*view, path, SaveFormatOf(path, false, sixteenBit), Options().File.JpegCompress);
        document.RedrawForNEMark();
    }
    if (!written) {
        ShowWriteError();
        return false;
    }
    const TQImage& image = document.Image();
    // An 8-bit picture whose values all fit the view loses nothing by being saved as one.
    if ((image.StatusFlags & sfRasterPicture) != 0 && !image.RealFloat && image.Minimum >= 0 && image.Maximum <= 255) {
        document.SetModified(false);
        document.SetAnnotationsModified(false);
    }
    // The document's name stays that of its data: the next data save is not proposed as the view.
    return true;
}

void CloseAllImages(bool discardChanges) {
    TQZMasterImages group;
    group.First();
    while (group.Next()) {
        QCoreApplication::processEvents();
        // Fetched after the pending events have run, not before them. A document for which the
        // link gives no window is passed over.
        TVelmoDocument* document = group.Current();
        if (discardChanges) {
            document->SetModified(false);
            document->SetAnnotationsModified(false);
        }
        // The window's own close question asks about changes that are kept.
        if (QMdiSubWindow* window = DocumentLink() ? DocumentLink()->ImageWindow(*document) : nullptr) window->close();
    }
}

// The program's own copy is tested first, which spares fetching the system clipboard's picture.
bool PastePossible() {
    if (ImageClipboard().Id() == 1) return true;
    TBitmap picture;
    return ClipboardGetBitmap(picture);
}

bool ClipboardPictureToRead() {
    TBitmap picture;
    if (!ClipboardGetBitmap(picture)) return false;
    // CopyToClipboard stored the content value in ClipboardOwner; a different value now means that
    // something else was put there since. Without a master object there is nothing to compare, so
    // the picture counts as foreign.
    const bool foreign = QZMasterImage() == nullptr || QZMasterImage()->ClipboardOwner != SystemClipboardContent();
    return foreign || ImageClipboard().Id() != 1;
}

bool RefreshImageClipboard() {
    TQImage& clipboard = ImageClipboard();
    if (!ClipboardPictureToRead()) return clipboard.Id() == 1;
    std::unique_ptr<TQImage> picture = LoadImageFileOrWarn(kClipboardFileName, true);
    if (!picture) return false;
    // A mask left from an earlier copy must not weight the picture.
    clipboard.GetMask().FreeData();
    picture->CopyTo(clipboard);
    // Id 0 says that this is not the program's own copy: PasteClipboardCopyAsNew declines it, and
    // the next paste reads the system clipboard's picture again.
    clipboard.SetId(0);
    return true;
}

void PasteIntoSelection(TVelmoDocument& document) {
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // A mask without any selected pixel selects nothing.
    if (!document.SelectionOrMaskBounds(x1, x2, y1, y2) || x2 < x1 || y2 < y1) {
        ShowNeedSelection(TranslateString("Paste"));
        return;
    }
    try {
        // Must precede PasteImage, which is given the undo image as well as the current one.
        document.SaveUndo();
        if (!RefreshImageClipboard()) return;
        const TQImage& clipboard = ImageClipboard();
        // Centres the clipboard in the inclusive range x1..x2. For 10..19 a width of 4 gives 10 +
        // (10 - 4) / 2 = 13, columns 13 to 16. A width of 14 gives 10 - 2 = 8 and overhangs by two
        // on both sides, which is why the rectangle is passed along too.
        const int dx = x1 + (x2 - x1 + 1 - clipboard.GetWidth()) / 2;
        const int dy = y1 + (y2 - y1 + 1 - clipboard.GetHeight()) / 2;
        PasteImage(document.Image(), UndoImage(), clipboard, dx, dy, x1, y1, x2, y2);
    } catch (const EImageOutOfMemory&) {
        ShowOutOfMemoryMessage();
        return;
    }
    document.CommitChange();
}

void CopyToClipboard(TVelmoDocument& document) {
    ClipboardClear();
    ToClipboard(document);
    // What the system clipboard holds now is this program's: until it changes, paste takes the
    // exact copy instead of the picture.
    if (TQZMasterImage* commands = QZMasterImage()) commands->ClipboardOwner = SystemClipboardContent();
    UpdatePasteItems();
}

long long SystemClipboardContent() {
    // The address of the clipboard's data object serves purely as a number to compare for
    // equality; it is not followed.
    return static_cast<long long>(reinterpret_cast<intptr_t>(QGuiApplication::clipboard()->mimeData()));
}

void EmptyClipboard() {
    ClipboardClear();
    TQImage& clipboard = ImageClipboard();
    clipboard.SetImageSize(16, 16, clipboard.IsColor());
    // The Id, not the small size, is what makes the paste commands see the image clipboard as
    // empty.
    clipboard.SetId(0);
    MaskClipboard().FreeData();
    UpdatePasteItems();
}

// Takes its own closing steps instead of ShowNewDocument, so the copied pixels are not passed
// through RoundPixels.
TVelmoDocument* PasteClipboardCopyAsNew() {
    const TQImage& clipboard = ImageClipboard();
    if (clipboard.Id() != 1) return nullptr;
    std::unique_ptr<TVelmoDocument> made =
        CreateEmptyDocument(clipboard.GetWidth(), clipboard.GetHeight(), clipboard.IsColor(), false);
    if (!made) return nullptr;
    TQImage& image = made->Image();
    clipboard.CopyTo(image);
    image.WriteGeometry();
    if (!made->CreateView(0)) return nullptr;
    TVelmoDocument* document = made.release();
    document->AssignDefaultName(dnNoName);
    document->SetModified(true);
    if (image.GetMask().IsAllocated()) image.GetMask().SetModified();
    document->UpdateAndShow();
    return document;
}
