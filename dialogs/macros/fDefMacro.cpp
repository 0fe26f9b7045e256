/*
 * Edits the macro slots through one tab per slot, each with a title field and an operation list,
 * beside a shared list of all operations. Double-clicks, drops, the Delete key, the context menu
 * and Reset lead to AddOperation, DeleteSelected or DeleteAll, which change the slot records first
 * and the visible rows after, so that row n of a list stays record n of its slot. Closing goes
 * through done, which either saves the slots and takes over the titles or loads the slots from the
 * file again. InstallMacroDialogs registers the factory that makes the dialog.
 */
#include "dialogs/macros/fDefMacro.h"

#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "dialogs/DialogParts.h"
#include "engine/uMacros.h"
#include "views/DocumentServices.h"
#include "views/FilterHost.h"
#include "views/controls/FCLang.h"
#include "views/controls/QtText.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {


// One row of a slot list: the translated operation name, then the description of its parameters.
// FillLists and AddOperation both use it, so a row looks the same whether it was loaded or just
// added.
QStringList EntryTexts(const TFilterManager& record) {
    return {Q(TranslateOperationName(OperationName(record.Code))), Q(DescribeOperation(record, FilterServices().Documents))};
}

void RefreshMacroCaptions() {
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateMacroCaptions();
}

} // namespace

// Slots count from 1 and the member arrays from 0, hence the slot - 1 throughout. The arrays have
// four places, so kMacroSlotCount must not grow beyond that without them.
TFormDefMacro::TFormDefMacro(QWidget* parent)
    : QDialog(parent), pages_(new QTabWidget(this)), lbfil_(new QListWidget(this)) {
    setObjectName("FormDefMacro");
    setWindowTitle(Q(TranslateString("Define") + " " + TranslateString("macro")));
    for (int slot = 1; slot <= kMacroSlotCount; ++slot) {
        auto* page = new QWidget(pages_);
        auto* title = new QLineEdit(Q("Macro " + std::to_string(slot)), page);
        title->setObjectName(Q("EdTitle" + std::to_string(slot)));
        auto* list = new QTreeWidget(page);
        list->setObjectName(Q("LvMacro" + std::to_string(slot)));
        list->setProperty("slot", slot);
        list->setHeaderLabels({"", "Parameters"});
        list->setRootIsDecorated(false);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setAcceptDrops(true);
        list->viewport()->setAcceptDrops(true);
        // Two filters per list: drag and drop events arrive at the viewport of an item view, key
        // presses at the list itself. eventFilter tells them apart by the watched object.
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QTreeWidget::customContextMenuRequested, this,
                [this, slot](const QPoint& at) { PopupMenu(slot, at); });
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(new QLabel("Title", page));
        titleRow->addWidget(title);
        auto* column = new QVBoxLayout(page);
        column->addLayout(titleRow);
        column->addWidget(list);
        pages_->addTab(page, Q(" Macro " + std::to_string(slot) + " "));
        titles_[slot - 1] = title;
        lists_[slot - 1] = list;
    }
    lbfil_->setObjectName("lbfil");
    lbfil_->setSelectionMode(QAbstractItemView::SingleSelection);
    lbfil_->setDragEnabled(true);
    // Items are added in code order, so a row number is the operation code. The double-click and
    // the drop both pass the row straight to AddOperation; sorting or filtering this list would
    // add the wrong operations.
    for (int code = 0; code < kOperationCount; ++code) lbfil_->addItem(Q(TranslateOperationName(OperationName(code))));
    connect(lbfil_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { AddOperation(ActiveSlot(), lbfil_->row(item)); });

    auto* reset = new QPushButton("Reset", this);
    connect(reset, &QPushButton::clicked, this, [this] { DeleteAll(ActiveSlot()); });
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = NewButtonRow(*this, 706, ok);
    buttons->insertWidget(0, reset);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* sides = new QHBoxLayout;
    sides->addWidget(pages_, 3);
    sides->addWidget(lbfil_, 2);
    auto* all = new QVBoxLayout(this);
    all->addLayout(sides);
    all->addLayout(buttons);
    TFCLang(this).Translate();
    for (QTreeWidget* list : lists_) list->setHeaderLabels({"", TranslateQString("Parameters")});
}

// The document is bound before exec, because operations are added while exec runs its event loop.
// It may be null, and otherwise has to stay alive until the dialog closes.
void TFormDefMacro::Execute(TVelmoDocument* document) {
    document_ = document;
    exec();
}

// Titles and rows are read anew when the dialog is shown, so edits dropped by an earlier cancel do
// not linger in the controls.
void TFormDefMacro::showEvent(QShowEvent* event) {
    for (int slot = 1; slot <= kMacroSlotCount; ++slot) titles_[slot - 1]->setText(Q(MacroTitle(slot)));
    FillLists();
    QDialog::showEvent(event);
}

void TFormDefMacro::FillLists() {
    for (int slot = 1; slot <= kMacroSlotCount; ++slot) {
        QTreeWidget* list = lists_[slot - 1];
        list->clear();
        // The slot is dereferenced unchecked, which relies on Slot giving a list for every number
        // from 1 to kMacroSlotCount.
        const TStringObjList& records = *Macros().Slot(slot);
        for (int i = 0; i < records.Count(); ++i) list->addTopLevelItem(new QTreeWidgetItem(EntryTexts(*records.Objects(i))));
    }
}

// The tab index counts from 0: the third tab has index 2 and gives slot 3. This holds only while
// the tabs stay in the order they were made.
int TFormDefMacro::ActiveSlot() const { return pages_->currentIndex() + 1; }

void TFormDefMacro::AddOperation(int slot, int code) {
    // The parameter questions see the bound document's selection and marks.
    std::optional<TVelmoFilterDocument> context;
    // The filter document exists only when a document is bound; otherwise the questions get a null
    // context. It lives on the stack, so it serves this one call only.
    if (document_ != nullptr) context.emplace(*document_);
    const TFilterManager* record = AddMacroOperation(Macros(), slot, code, context ? &*context : nullptr);
    // A null record means nothing was added to the slot, so no row may appear either, or rows and
    // records would no longer match.
    if (record != nullptr) lists_[slot - 1]->addTopLevelItem(new QTreeWidgetItem(EntryTexts(*record)));
}

void TFormDefMacro::DeleteSelected(int slot) {
    QTreeWidget* list = lists_[slot - 1];
    // No current row gives -1 and the call does nothing, which also covers the Delete key in an
    // empty list.
    const int index = list->currentItem() != nullptr ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    if (index < 0) return;
    DeleteMacroOperation(Macros(), slot, index);
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeTopLevelItem(index);
    // The selection stays at the same place, or moves to the new last row. With three rows,
    // deleting row 2 leaves two, and min(2, 1) selects row 1; deleting row 0 selects the new row
    // 0.
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(std::min(index, list->topLevelItemCount() - 1)));
}

void TFormDefMacro::DeleteAll(int slot) {
    ClearMacroSlot(Macros(), slot);
    lists_[slot - 1]->clear();
}

void TFormDefMacro::PopupMenu(int slot, const QPoint& at) {
    QMenu menu(this);
    connect(menu.addAction(TranslateQString("Delete")), &QAction::triggered, this, [this, slot] { DeleteSelected(slot); });
    connect(menu.addAction(TranslateQString("Delete all")), &QAction::triggered, this, [this, slot] { DeleteAll(slot); });
    // The position comes in viewport coordinates, so the viewport and not the list maps it to the
    // screen. exec returns only once the menu has closed, which lets the menu live on the stack.
    menu.exec(lists_[slot - 1]->viewport()->mapToGlobal(at));
}

bool TFormDefMacro::eventFilter(QObject* watched, QEvent* event) {
    for (int slot = 1; slot <= kMacroSlotCount; ++slot) {
        QTreeWidget* list = lists_[slot - 1];
        if (list == nullptr) break; // events of the lists still being made
        if (watched == list && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            DeleteSelected(slot);
            return true;
        }
        if (watched != list->viewport()) continue;
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // The cast fits both event types, since QDragEnterEvent derives from QDragMoveEvent.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Only drags from the operation list are taken here. Returning false passes others on
            // to the list's own handling.
            if (drag->source() != lbfil_) return false;
            drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->source() != lbfil_ || lbfil_->currentRow() < 0) return false;
            drop->acceptProposedAction();
            // The dragged operation is taken from the source list's current row, not from the
            // drop's data. The drop position is not used either: the new operation goes to the end
            // of the list.
            AddOperation(slot, lbfil_->currentRow());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// accept and reject both end here, so this is the one place that decides between keeping and
// dropping the edits. Returning without QDialog::done is what keeps the dialog open.
void TFormDefMacro::done(int result) {
    if (result == QDialog::Accepted) {
        // The dialog stays open with its edits when they cannot be kept.
        if (!SaveMacros(Macros(), MacroFilePath())) {
            ShowErrorMessage(TranslateString("Macros"),
                             TranslateString("The macros could not be saved to") + " " + MacroFilePath());
            return;
        }
        // Titles are taken over only after a successful save, so a failed save or a cancel leaves
        // the earlier ones in place.
        for (int slot = 1; slot <= kMacroSlotCount; ++slot) MacroTitle(slot) = titles_[slot - 1]->text().toStdString();
    } else {
        // The edits went straight into the shared slots, so dropping them means reading the file
        // again.
        LoadMacros(Macros(), MacroFilePath());
    }
    RefreshMacroCaptions();
    QDialog::done(result);
}

void InstallMacroDialogs() {
    // Each call makes a new dialog, owned by the caller, with the window active at that moment as
    // its parent.
    DialogServices().DefineMacro = [] { return std::make_unique<TFormDefMacro>(QApplication::activeWindow()); };
}
