/*
 * Collects images, a macro slot and the form of the output, and hands them to RunMacroBatch.
 * Entries come from the file list, a folder or a drop, and all pass through AddEntries, which
 * keeps entries_ and the rows of images_ in the same order, so one index serves both; deleting has
 * to keep that up. When accept lets the dialog close, ApplyMacroToImages has FillRunState copy the
 * choices into the TMacroProcessor and runs the batch on a copy of the list.
 */
#include "dialogs/macros/fAppMacro.h"

#include "core/LibLang.h"
#include "core/LibStrings.h"
#include "core/uVelmorix.h"
#include "dialogs/DialogParts.h"
#include "dialogs/macros/fProgMacro.h"
#include "dialogs/macros/uMacroBatch.h"
#include "dialogs/macros/uMacroProcessor.h"
#include "dialogs/uDialogServices.h"
#include "engine/uMacros.h"
#include "views/controls/DirCompo.h"
#include "views/controls/FCLang.h"
#include "views/controls/QtText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>

namespace {

constexpr int kAppMacroHelpTopic = 708;
constexpr int kNumberLength = 6;


QString ApplyCaption(const char* last) { return TranslateQString("Apply") + " " + TranslateQString(last); }

// Takes the local files of a drop; other URLs are left out without a message, so the result can be
// empty.
std::vector<std::string> DroppedNames(const QMimeData& data) {
    std::vector<std::string> names;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
    return names;
}

// Plain key events stand for the characters they type; Backspace for '\b'.
bool TypedChar(const QKeyEvent& key, char32_t& c) {
    if (key.key() == Qt::Key_Backspace) {
        c = U'\b';
        return true;
    }
    const QString text = key.text();
    // Keys without a printable character, such as the cursor keys, are no typed character; EditKey
    // then leaves them to the edit.
    if (text.isEmpty() || !text.at(0).isPrint()) return false;
    c = text.toUcs4().value(0);
    return true;
}

} // namespace

TFormAppMacro::TFormAppMacro(QWidget* parent)
    : QDialog(parent), drive_(new TMyDrvComboBox(this)), dir_(new TMyDirListBox(this)),
      filter_(new TMyFilComboBox(this)), files_(new QListWidget(this)), input_(new QGroupBox("Input", this)),
      images_(new QTreeWidget(this)), macroGroup_(new QButtonGroup(this)),
      rename_(new QCheckBox("Change file name", this)), prefix_(new QLineEdit("Test", this)),
      number_(new QLineEdit("0001", this)), memory_(new QRadioButton("Memory", this)),
      disk_(new QRadioButton("Disk, same folder", this)), folder_(new QRadioButton("Disk, selected folder", this)),
      folderEdit_(new QLineEdit(Q(Options().DocumentsFolder()), this)), format_(new QComboBox(this)) {
    setObjectName("FormAppMacro");
    setAcceptDrops(true);
    drive_->setObjectName("CBDrive");
    dir_->setObjectName("LBDir");
    filter_->setObjectName("CBFilter");
    files_->setObjectName("LBFiles");
    images_->setObjectName("LvImg");
    rename_->setObjectName("CBRename");
    prefix_->setObjectName("EdFileSeq");
    number_->setObjectName("EdFileNum");
    memory_->setObjectName("RBMemory");
    disk_->setObjectName("RBDisk");
    folder_->setObjectName("RBFolder");
    folderEdit_->setObjectName("EdFileFolder");
    format_->setObjectName("CBFileFormat");

    drive_->SetDirList(dir_);
    // The browser opens on the user's own documents, not on the root.
    SetFolder(Options().DocumentsFolder());
    dir_->setDragEnabled(true);
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_->setDragEnabled(true);
    // Item views receive mouse and drag events on their viewport, so that is where the filter has
    // to sit for eventFilter to see them.
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{files_, dir_, images_}) {
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }
    // Connected after the opening folder was set, so that step does not read it; the file list is
    // first filled by SetFilter near the end of the constructor.
    connect(dir_, &TMyDirListBox::Change, this, &TFormAppMacro::ReadFolder);
    connect(filter_, &QComboBox::currentIndexChanged, this, [this](int) { ReadFolder(); });
    connect(files_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { AddSelectedFiles(); });
    auto* pick = new QPushButton("...", this);
    pick->setObjectName("ButFolder");
    connect(pick, &QPushButton::clicked, this, [this] {
        std::string chosen;
        // Without a chooser service, or when ChooseFolder returns false, the browser stays where
        // it is.
        TChooserDialogs* choosers = DocumentServices().Choosers;
        if (choosers != nullptr && choosers->ChooseFolder("Apply macro", dir_->Directory().toStdString(), chosen))
            SetFolder(chosen);
    });
    auto* update = new QPushButton("Update", this);
    update->setObjectName("ButUpdate");
    connect(update, &QPushButton::clicked, this, &TFormAppMacro::ReadFolder);
    auto* inputLayout = new QGridLayout(input_);
    inputLayout->addWidget(drive_, 0, 0);
    inputLayout->addWidget(pick, 0, 1);
    inputLayout->addWidget(dir_, 1, 0, 1, 2);
    inputLayout->addWidget(filter_, 2, 0);
    inputLayout->addWidget(update, 2, 1);
    inputLayout->addWidget(files_, 3, 0, 1, 2);

    images_->setColumnCount(2);
    images_->setRootIsDecorated(false);
    // Key events go to the tree itself and not to its viewport, so the Delete key needs this
    // second filter.
    images_->installEventFilter(this);
    images_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(images_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        connect(menu.addAction(TranslateQString("Delete")), &QAction::triggered, this, &TFormAppMacro::DeleteSelected);
        connect(menu.addAction(TranslateQString("Delete all")), &QAction::triggered, this, &TFormAppMacro::DeleteAll);
        // The requested position is in viewport coordinates, not those of the tree with its
        // header. exec returns only after the menu closes, so the local menu outlives the choice.
        menu.exec(images_->viewport()->mapToGlobal(at));
    });
    connect(images_, &QTreeWidget::itemClicked, this, [this] { ShowEntryCaption(); });

    auto* macroBox = new QGroupBox("Macro", this);
    macroBox->setObjectName("RGMacro");
    auto* macroLayout = new QVBoxLayout(macroBox);
    // The button id is the slot number, with 0 for "None", so FillRunState can use checkedId as
    // the slot. macros_ needs kMacroSlotCount + 1 places.
    for (int slot = 0; slot <= kMacroSlotCount; ++slot) {
        auto* button = new QRadioButton(slot == 0 ? QString("None") : Q("Macro #" + std::to_string(slot)), macroBox);
        macroGroup_->addButton(button, slot);
        macroLayout->addWidget(button);
        macros_[static_cast<size_t>(slot)] = button;
    }
    macros_[0]->setChecked(true);

    auto* output = new QGroupBox("Output", this);
    rename_->setChecked(true);
    // Six characters also keep the digits within the range of int when ParseMacroNumbering
    // converts them.
    number_->setMaxLength(kNumberLength);
    prefix_->installEventFilter(this);
    number_->installEventFilter(this);
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(rename_);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(prefix_);
    nameRow->addWidget(number_);
    outputLayout->addLayout(nameRow);
    auto* writeBox = new QGroupBox("Write to", this);
    auto* writeLayout = new QVBoxLayout(writeBox);
    memory_->setChecked(true);
    // The layout makes the three buttons children of writeBox. Radio buttons exclude each other
    // among siblings, so this choice stays independent of the macro slots.
    for (QWidget* w : {static_cast<QWidget*>(memory_), static_cast<QWidget*>(disk_), static_cast<QWidget*>(folder_)})
        writeLayout->addWidget(w);
    auto* folderRow = new QHBoxLayout;
    FitEditToText(*folderEdit_, folderEdit_->text());
    folderRow->addWidget(folderEdit_);
    auto* pickOutput = new QPushButton("...", this);
    pickOutput->setObjectName("ButFileFolder");
    connect(pickOutput, &QPushButton::clicked, this, &TFormAppMacro::ChooseOutputFolder);
    folderRow->addWidget(pickOutput);
    writeLayout->addLayout(folderRow);
    // The order has to match the mf values in AppMacroRules.h, since FillRunState passes the
    // current index on as the format.
    format_->addItems({"FITS 8/16/32 bit", "PNG-FITS", "PNG 16 bit", "PNG 8 bit", "JPEG 8 bit", "BMP 8 bit"});
    outputLayout->addWidget(writeBox);
    outputLayout->addWidget(format_);
    // The starting states were set before these connections, so RefreshEnabling is called once by
    // hand further down.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(rename_), static_cast<QAbstractButton*>(memory_),
                               static_cast<QAbstractButton*>(disk_), static_cast<QAbstractButton*>(folder_)})
        connect(b, &QAbstractButton::toggled, this, [this] { RefreshEnabling(); });

    auto* reset = new QPushButton("Reset", this);
    reset->setObjectName("ButReset");
    connect(reset, &QPushButton::clicked, this, &TFormAppMacro::DeleteAll);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = NewButtonRow(*this, kAppMacroHelpTopic, ok);
    buttons->insertWidget(0, reset);
    connect(ok, &QPushButton::clicked, this, &TFormAppMacro::accept);

    auto* right = new QVBoxLayout;
    right->addWidget(macroBox);
    right->addWidget(output);
    auto* sides = new QHBoxLayout;
    sides->addWidget(input_, 3);
    sides->addWidget(images_, 3);
    sides->addLayout(right, 2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(sides);
    all->addLayout(buttons);
    TFCLang(this).Translate();
    // Title and headers are put together from words translated one by one, so they are set after
    // the pass over the whole form.
    setWindowTitle(ApplyCaption("Macro"));
    images_->setHeaderLabels({QString(13, ' ') + TranslateQString("Images"), ""});
    RefreshEnabling();
    SetFilter(Options().OpenDialogFilter(false));
    DocumentServices().ApplyMacro = this;
}

TFormAppMacro::~TFormAppMacro() {
    // Clears the registration only while it still names this dialog; one made later by another
    // instance stays.
    if (DocumentServices().ApplyMacro == this) DocumentServices().ApplyMacro = nullptr;
}

void TFormAppMacro::SetFilter(const std::string& filter) {
    // New filter items would otherwise emit currentIndexChanged and read the folder on the way;
    // with the signals blocked it is read once, below.
    const QSignalBlocker block(filter_);
    filter_->SetFilter(Q(filter));
    ReadFolder();
}

void TFormAppMacro::SetFolder(const std::string& folder) { dir_->SetDirectory(Q(folder)); }

void TFormAppMacro::ReadFolder() {
    files_->clear();
    // The set lists a file once even if several masks match it, and sorts the names by their
    // bytes, upper case before lower case. The titles of the open windows follow after the files.
    std::set<std::string> names;
    for (const std::string& mask : SplitMask(filter_->Mask().toStdString())) {
        std::vector<std::string> found;
        ListFiles(dir_->Directory().toStdString(), mask, found, true);
        names.insert(found.begin(), found.end());
    }
    for (const std::string& name : names) files_->addItem(Q(name));
    if (TDocumentRegistry* registry = DocumentServices().Documents)
        for (const std::string& title : registry->ListTitles()) files_->addItem(Q(title));
}

void TFormAppMacro::AddSelectedFiles() {
    std::vector<TMacroImageEntry> added;
    const std::string folder = dir_->Directory().toStdString();
    // Walks the rows instead of the selection, so the entries come in the order of the list,
    // whatever order they were clicked in. That order later decides the numbers in the output
    // names.
    for (int row = 0; row < files_->count(); ++row)
        if (files_->item(row)->isSelected())
            added.push_back(MacroEntryFromListItem(files_->item(row)->text().toStdString(), folder));
    AddEntries(added);
}

// Lists the folder unfiltered and then applies the text of the filter box, the same test that
// dropped files go through. The caption is the bare file name, so a file whose name is already
// listed from another folder is not added again.
void TFormAppMacro::AddFolder(const std::string& folder) {
    std::vector<std::string> paths;
    ListFiles(folder, "*.*", paths, false);
    std::vector<std::string> accepted;
    for (const std::string& path : paths)
        if (MacroFileFitsFilter(path, filter_->currentText().toStdString())) accepted.push_back(path);
    std::vector<TMacroImageEntry> added;
    for (const std::string& path : accepted) added.push_back({QFileInfo(Q(path)).fileName().toStdString(), path});
    AddEntries(added);
}

void TFormAppMacro::AddDroppedNames(const std::vector<std::string>& names) {
    // A folder is opened only when it is dropped alone. Among several names it has to pass the
    // filter by its extension like a file.
    if (names.size() == 1 && QFileInfo(Q(names[0])).isDir()) {
        AddFolder(names[0]);
        return;
    }
    std::vector<TMacroImageEntry> added;
    for (const std::string& name : names)
        if (MacroFileFitsFilter(name, filter_->currentText().toStdString()))
            added.push_back({QFileInfo(Q(name)).fileName().toStdString(), name});
    AddEntries(added);
}

void TFormAppMacro::AddEntries(const std::vector<TMacroImageEntry>& added) {
    const size_t before = entries_.size();
    AddMacroEntries(entries_, added);
    // AddMacroEntries appends at the end and skips known captions, so the rows from the old size
    // on are the new ones: with 3 entries and 2 offered, one of them known, a single row is added.
    for (size_t i = before; i < entries_.size(); ++i)
        images_->addTopLevelItem(new QTreeWidgetItem({Q(entries_[i].Caption), Q(entries_[i].Path)}));
}

void TFormAppMacro::DeleteSelected() {
    QTreeWidgetItem* current = images_->currentItem();
    // No current item gives -1, which ends the call before either list is touched.
    const int index = current != nullptr ? images_->indexOfTopLevelItem(current) : -1;
    if (index < 0) return;
    entries_.erase(entries_.begin() + index);
    // takeTopLevelItem hands the item over to the caller, who has to delete it.
    delete images_->takeTopLevelItem(index);
    // The selection moves to the row that took the place, or to the new last one: after deleting
    // index 4 of five rows, min(4, 3) selects index 3. Pressing Delete repeatedly thus clears the
    // list step by step.
    if (images_->topLevelItemCount() > 0)
        images_->setCurrentItem(images_->topLevelItem(std::min(index, images_->topLevelItemCount() - 1)));
}

void TFormAppMacro::DeleteAll() {
    entries_.clear();
    images_->clear();
}

// AddMacroEntries keeps captions unique, so the first match is the only one. An unknown caption
// changes nothing.
void TFormAppMacro::RemoveImageEntry(const std::string& caption) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const TMacroImageEntry& e) { return e.Caption == caption; });
    if (found == entries_.end()) return;
    const int index = static_cast<int>(found - entries_.begin());
    entries_.erase(found);
    delete images_->takeTopLevelItem(index);
}

void TFormAppMacro::ChooseOutputFolder() {
    TChooserDialogs* choosers = DocumentServices().Choosers;
    if (choosers == nullptr) return;
    // From the folder in the edit while it names one.
    const QString typed = folderEdit_->text();
    const std::string start = !typed.isEmpty() && QDir(typed).exists() ? typed.toStdString() : Options().DocumentsFolder();
    std::string chosen;
    if (choosers->ChooseFolder("Apply macro", start, chosen)) folderEdit_->setText(Q(IncludeBackslash(chosen)));
}

// Copies the state of the widgets, so it also works when the dialog was not shown; the batch then
// gets the choices as they last stood.
void TFormAppMacro::FillRunState(TMacroProcessor& run) const {
    run.Prefix = prefix_->text().toStdString();
    run.WriteToDisk = !memory_->isChecked();
    run.Rename = rename_->isChecked();
    // checkedId is -1 when no button is checked; that counts as slot 0, "None".
    run.Slot = std::max(0, macroGroup_->checkedId());
    const TStringObjList* slot = Macros().Slot(run.Slot);
    run.StepCount = slot != nullptr ? slot->Count() : 0;
    run.ImageCount = static_cast<int>(entries_.size());
    const TMacroNumbering numbering = ParseMacroNumbering(number_->text().toStdString());
    run.FirstNumber = numbering.First;
    run.NumberWidth = numbering.Width;
    run.Format = format_->currentIndex();
    // An empty folder stands for writing beside the source, so the text of the edit is passed on
    // only for the selected folder.
    run.OutputFolder = folder_->isChecked() ? folderEdit_->text().toStdString() : std::string();
    // Reset here, as the same run object may still carry the cancellation of an earlier batch.
    run.Cancelled = false;
}

// Returning without QDialog::accept keeps the dialog open: for a selected folder that does not
// exist, with the focus on its edit, and for an empty image list.
void TFormAppMacro::accept() {
    if (folder_->isChecked() && !QDir(folderEdit_->text()).exists()) {
        folderEdit_->setFocus();
        return;
    }
    if (entries_.empty()) return;
    QDialog::accept();
}

void TFormAppMacro::showEvent(QShowEvent* event) {
    // Read at every showing, so titles changed since the last one appear. Slot 0 keeps its "None".
    for (int slot = 1; slot <= kMacroSlotCount; ++slot)
        macros_[static_cast<size_t>(slot)]->setText(Q(MacroTitle(slot)));
    QDialog::showEvent(event);
}

void TFormAppMacro::RefreshEnabling() {
    SetEditColour(*folderEdit_, folder_->isChecked());
    // The format box goes with both disk choices, the folder edit above with the selected folder
    // alone.
    SetEditColour(*format_, !memory_->isChecked());
    SetEditColour(*prefix_, rename_->isChecked());
    SetEditColour(*number_, rename_->isChecked());
}

void TFormAppMacro::ShowEntryCaption() {
    QTreeWidgetItem* current = images_->currentItem();
    const int index = current != nullptr ? images_->indexOfTopLevelItem(current) : -1;
    if (index < 0) {
        setWindowTitle(ApplyCaption("macro"));
        return;
    }
    // The second of five entries gives "2/5 " and its path. The row number is a valid index into
    // entries_ because both lists change together.
    setWindowTitle(QString::number(index + 1) + "/" + QString::number(images_->topLevelItemCount()) + " " +
                   Q(entries_[static_cast<size_t>(index)].Path));
}

// True swallows the key, false lets the edit handle it. Insert in the prefix edit moves the cursor
// one place to the right; a refused character beeps and never reaches the text.
bool TFormAppMacro::EditKey(QObject* watched, QKeyEvent& key) {
    if (watched == prefix_ && key.key() == Qt::Key_Insert) {
        prefix_->cursorForward(false);
        return true;
    }
    char32_t c = 0;
    if (!TypedChar(key, c)) return false;
    const bool accepted = watched == prefix_ ? MacroPrefixCharAccepted(c) : MacroNumberCharAccepted(c);
    if (accepted) return false;
    QApplication::beep();
    return true;
}

bool TFormAppMacro::ListDrop(QObject* watched, QEvent& event) {
    // Drag enter and drag move events derive from QDropEvent, so the cast holds for the three
    // types that eventFilter passes in.
    auto& drop = static_cast<QDropEvent&>(event);
    const bool fromList = drop.source() == files_ || drop.source() == dir_;
    if (event.type() != QEvent::Drop) {
        // A drag is accepted if it starts in one of the two browser lists or carries URLs. Without
        // this the later drop would not be delivered; anything else goes back to the view.
        if (!fromList && !drop.mimeData()->hasUrls()) return false;
        drop.acceptProposedAction();
        return true;
    }
    drop.acceptProposedAction();
    // On the image list the source decides: the selected files, the current folder of the
    // directory list, or the files brought by the drag.
    if (watched == images_->viewport()) {
        if (drop.source() == files_) {
            AddSelectedFiles();
        } else if (drop.source() == dir_) {
            if (QListWidgetItem* item = dir_->currentItem()) AddFolder(dir_->ItemPath(*item).toStdString());
        } else {
            AddDroppedNames(DroppedNames(*drop.mimeData()));
        }
        return true;
    }
    // A drag from the browser back onto itself is consumed without effect, which also keeps the
    // view's own drop handling out.
    if (fromList) return true;
    // Files dropped on the browser open their folder in it.
    const std::vector<std::string> names = DroppedNames(*drop.mimeData());
    if (!names.empty()) SetFolder(QFileInfo(Q(names.front())).absolutePath().toStdString());
    return true;
}

bool TFormAppMacro::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == prefix_ || watched == number_) && event->type() == QEvent::KeyPress)
        return EditKey(watched, *static_cast<QKeyEvent*>(event));
    if (watched == images_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        return true;
    }
    // Only the three viewports are handled from here on; other watched objects take the default
    // path.
    const bool listView =
        watched == files_->viewport() || watched == dir_->viewport() || watched == images_->viewport();
    if (!listView) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)
        return ListDrop(watched, *event);
    // A right press selects all files. It is consumed, as the view would otherwise change the
    // selection with the same press.
    if (watched == files_->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        files_->selectAll();
        return true;
    }
    // A press on the empty area emits no itemClicked, so the current item and the title are reset
    // here. The event still goes on to the view.
    if (watched == images_->viewport() && event->type() == QEvent::MouseButtonPress &&
        images_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
        images_->setCurrentItem(nullptr);
        ShowEntryCaption();
    }
    return QDialog::eventFilter(watched, event);
}

// Covers drags over the rest of the dialog, outside the three lists; dropEvent then adds the files
// to the image list.
void TFormAppMacro::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFormAppMacro::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    AddDroppedNames(DroppedNames(*event->mimeData()));
}

void ApplyMacroToImages(TMacroProcessor& run, bool interactive) {
    TFormAppMacro& dialog = KeptForm<TFormAppMacro>();
    // Without interaction the dialog is not shown and its present state is used. Cancelling
    // returns before run is changed.
    if (interactive) {
        dialog.SetFilter(Options().OpenDialogFilter(false));
        if (dialog.exec() != QDialog::Accepted) return;
    }
    dialog.FillRunState(run);
    // Uses the progress window the service supplies. If there is none, a window of its own is
    // made, which own keeps alive until the batch has returned.
    TFormProgMacro* progress = DialogServices().MacroProgress ? DialogServices().MacroProgress() : nullptr;
    std::unique_ptr<TFormProgMacro> own;
    if (progress == nullptr) {
        own = std::make_unique<TFormProgMacro>(nullptr);
        progress = own.get();
    }
    // Closing windows takes their entries out of the dialog's list meanwhile.
    const std::vector<TMacroImageEntry> images = dialog.Entries();
    RunMacroBatch(run, images, *progress);
}
