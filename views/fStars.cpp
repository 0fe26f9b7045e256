/*
 * Shows the stars of one document in a sub-window with a grid, and edits a single star in a modal
 * dialog. The grid's model reads the document's star list directly, so menu items, keys and clicks
 * change that list first and then refresh the grid, and where needed the image view and the
 * caption. Document and window point at each other: the window registers through SetStarsView and
 * must unregister before it goes. After closing, document_ is null, which is why many methods test
 * it or go through Count and CurrentStar, which cover that case.
 */
#include "views/fStars.h"

#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"
#include "engine/SkyFormat.h"
#include "views/StarFile.h"
#include "views/StarsRules.h"
#include "views/SubWindows.h"
#include "views/VelmoDocument.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include <cmath>

// Keeps no copy of the stars, only the row count last announced to the view. A change to the
// document's list therefore shows reliably only after Refresh, which compares the two counts.
class TStarsModel : public QAbstractTableModel {
public:
    TStarsModel(TVelmoDocument& document, QObject* parent) : QAbstractTableModel(parent), document_(&document) {}
    // The window let go of its document: the grid shows nothing more.
    void Forget() {
        beginResetModel();
        document_ = nullptr;
        rows_ = 0;
        endResetModel();
    }
    // One row a star and an empty last one.
    int rowCount(const QModelIndex& = {}) const override { return rows_; }
    int columnCount(const QModelIndex& = {}) const override { return kStarColumns; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Covers the empty last row, which has no star behind it, and a list that has shrunk since
        // the last Refresh, when the view may still ask for rows that are gone.
        if (!document_ || !index.isValid() || index.row() >= document_->Stars().Count()) return {};
        const TStarList& stars = document_->Stars();
        const TStarItem& star = stars[index.row()];
        if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        if (index.column() == 4) return star.FlagA ? QStringLiteral("\u2713") : QString();
        if (index.column() == 5) return star.FlagP ? QStringLiteral("\u2713") : QString();
        return QString::fromStdString(StarCellText(star, index.row(), index.column()));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
        return QString::fromStdString(StarColumnTitle(section));
    }
    void Refresh() {
        if (!document_) return;
        const int rows = document_->Stars().Count() + 1;
        // A changed count needs a full model reset, which also drops the grid's current row. With
        // the same count only the cell contents are announced, so the current row survives an edit
        // or a sort.
        if (rows != rows_) {
            beginResetModel();
            rows_ = rows;
            endResetModel();
        } else if (rows_ > 0) {
            emit dataChanged(index(0, 0), index(rows_ - 1, kStarColumns - 1));
        }
    }

private:
    TVelmoDocument* document_;
    int rows_ = 0;
};

namespace {

TRememberedSize& StarsWindowSize() {
    // One size shared by all star windows while the program runs: closeEvent stores it and the
    // next constructor applies it.
    static TRememberedSize size;
    return size;
}


} // namespace

TFormStars::TFormStars(TVelmoDocument& document)
    : document_(&document), model_(new TStarsModel(document, this)), grid_(new QTableView(this)) {
    setObjectName("FormStars");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(373, 163);
    grid_->setObjectName("dg");
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Key presses arrive at the grid itself but mouse events at its viewport, so eventFilter has
    // to be installed on both.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
    setWidget(grid_);
    const double v = 50.0 * 373 / 373;
    const double widths[kStarColumns] = {0.6, 1, 1, 1.4, 0.4, 0.4, 1.5, 1.5, 1.7, 1.7, 1, 1, 1, 1, 1, 1, 1.3};
    // The widths are factors of v, which is 50 pixels: 0.6 gives 30 and 1.7 gives 85.
    for (int c = 0; c < kStarColumns; ++c) grid_->setColumnWidth(c, static_cast<int>(std::nearbyint(widths[c] * v)));
    // Centroids of large frames run to five digits before the point.
    const int centroid = grid_->fontMetrics().horizontalAdvance("00000.00") + 12;
    for (int c : {1, 2}) grid_->setColumnWidth(c, std::max(grid_->columnWidth(c), centroid));
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { HeaderClicked(c); });
    // The selection model exists only once setModel has run, so this connection must come after
    // it. The caption counts rows from 1; with no current row, row() is -1 and the caption gets 0.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { RefreshGridAndCaption(current.row() + 1); });
    BuildMenu();
    StarsWindowSize().ApplyTo(*this);
    PlaceToolWindow(*this, document.ImageView());
}

TFormStars::~TFormStars() {
    // Covers a window destroyed without a closeEvent. The comparison keeps it from unregistering
    // another view that the document may hold by then.
    if (document_ && document_->StarsView() == this) document_->SetStarsView(nullptr);
}

void TFormStars::BuildMenu() {
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    // The object name matters beyond labelling: PopupMenuPopup finds the items by it and uses the
    // result without a null test, so a name changed here must be changed there too.
    const auto add = [this](QMenu* menu, const char* name, const char* text, auto&& slot) {
        QAction* item = menu->addAction(TranslateQString(text));
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, slot);
        return item;
    };
    add(popup_, "Edit1", "Edit", [this] { Edit1Click(); });
    QMenu* del = popup_->addMenu(TranslateQString("Delete"));
    del->menuAction()->setObjectName("Delete2");
    add(del, "Delete1", "Current", [this] { DeleteCurrent(false); });
    add(del, "Tolast1", "To the last", [this] { DeleteCurrent(true); });
    add(del, "Deleteall1", "All", [this] { document_->ClearStars(); });
    QMenu* reset = popup_->addMenu(TranslateQString("Reset data"));
    reset->menuAction()->setObjectName("Resetdata1");
    add(reset, "Current2", "Current", [this] { ResetData(false); });
    add(reset, "All2", "All", [this] { ResetData(true); });
    // The image window's MPC report of the star selected here.
    add(popup_, "MPCreport1", "MPC Report", [this] {
        if (document_ && DocumentServices().MpcObservation)
            DocumentServices().MpcObservation(*document_, document_->Stars().SelectedIndex);
    });
    markStars_ = add(popup_, "Markstars1", "Mark stars", [this] {
        if (document_) document_->RedrawView();
    });
    // Being checkable, the item flips its own state when clicked; the slot above only redraws, and
    // MarkStars reports the state.
    markStars_->setCheckable(true);
    markStars_->setChecked(true);
    popup_->addSeparator();
    add(popup_, "Find1", "Find stars", [] {
        if (TMainWindowHooks* main = DocumentServices().MainWindow) main->ClickMenuItem("Findstars1");
    });
    add(popup_, "Separation1", "Separation", [this] { Separation1Click(); });
    popup_->addSeparator();
    add(popup_, "Open1", "Open", [this] { OpenClick(); });
    add(popup_, "Save1", "Save", [this] { SaveClick(); });
    add(popup_, "Copy1", "Copy", [this] { Copy1Click(); });
    popup_->addSeparator();
    add(popup_, "Help1", "Help", [] { ShowHelpContext(308); });
    SetHelpContext(*this, 308);
    connect(popup_, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup_->popup(grid_->viewport()->mapToGlobal(at)); });
}

void TFormStars::PopupMenuPopup() {
    const int n = Count();
    for (const char* name : {"Edit1", "Markstars1", "Save1"}) popup_->findChild<QAction*>(name)->setEnabled(n > 0);
    // These two names belong to the submenus' own actions, so disabling them blocks every item
    // inside, including those that use document_ without a test.
    for (QAction* item : popup_->actions())
        if (item->objectName() == "Delete2" || item->objectName() == "Resetdata1") item->setEnabled(n > 0);
    popup_->findChild<QAction*>("Separation1")->setEnabled(n == 2);
    popup_->findChild<QAction*>("MPCreport1")->setEnabled(n > 0 && DocumentServices().MpcObservation);
    const TDocumentRegistry* documents = DocumentServices().Documents;
    popup_->findChild<QAction*>("Copy1")->setEnabled(documents && documents->Count() > 1);
}

void TFormStars::SetupView(const std::string& name) {
    RefreshGridAndCaption(1);
    setToolTip(QString::fromStdString(TranslateString("Stars") + " " + name));
}

void TFormStars::RefreshGrid() { model_->Refresh(); }

void TFormStars::RefreshGridAndCaption(int row) {
    // The model goes first because its row count is part of the caption.
    RefreshGrid();
    if (!document_) return;
    setWindowTitle(QString::fromStdString(
        StarsCaption(document_->NumberedName(), row, model_->rowCount() + 1, document_->Stars().Count())));
}

void TFormStars::RefreshCaption() { RefreshGridAndCaption(grid_->currentIndex().row() + 1); }

int TFormStars::Count() const { return document_ ? document_->Stars().Count() : 0; }

int TFormStars::CurrentStar() const {
    // The row is -1 without a current cell and equals Count() on the empty last row; both give -1
    // here. A result of 0 or more also proves that document_ is set, since Count is 0 without it,
    // and the callers rely on that.
    const int row = grid_->currentIndex().row();
    return row >= 0 && row < Count() ? row : -1;
}

bool TFormStars::IsActiveWindow() const { return IsActiveSubWindow(*this); }

void TFormStars::BringToFront() { BringSubWindowToFront(*this); }

bool TFormStars::MarkStars() const { return markStars_->isChecked(); }

void TFormStars::SelectStarAt(int x, int y) {
    if (isMinimized() || Count() == 0) return;
    // Skips the search until the position has moved at least 3 in x or y since the last search:
    // from (100, 100), (102, 101) is ignored and (103, 100) is looked up. The last position is
    // stored only after a search, so slow movement adds up instead of being ignored for good.
    if (std::abs(x - lastX_) < 3 && std::abs(y - lastY_) < 3) return;
    const int index = document_->Stars().FindNear(x, y, 2);
    if (index >= 0 && index < model_->rowCount()) grid_->setCurrentIndex(model_->index(index, 0));
    lastX_ = x;
    lastY_ = y;
}

void TFormStars::Edit1Click() {
    const int current = CurrentStar();
    if (current < 0) return;
    TFormEditStar dialog(this);
    dialog.Load(document_->Stars()[current]);
    if (dialog.exec() == QDialog::Accepted) dialog.Store(document_->Stars()[current]);
    RefreshGrid();
}

void TFormStars::DeleteCurrent(bool toTheLast) {
    const int current = CurrentStar();
    if (current < 0) return;
    // The current star goes too: with ten stars and index 3 current, indices 0 to 2 remain.
    if (toTheLast) document_->Stars().SetCount(current);
    else document_->Stars().Delete(current);
    document_->RedrawView();
    RefreshGridAndCaption(current + 1);
}

void TFormStars::ResetData(bool all) {
    TStarList& stars = document_->Stars();
    const int current = CurrentStar();
    // Clears the marks only; the old coordinates and magnitude stay in the star but no longer
    // count as set. FlagA and FlagP must fall with them, because ToggleFlag allows them only on a
    // star that has coordinates or a magnitude. Without a current star, current is -1 and matches
    // no index.
    for (int i = 0; i < stars.Count(); ++i)
        if (all || i == current) stars[i].FlagA = stars[i].FlagP = stars[i].HasCoords = stars[i].HasMag = false;
    RefreshGrid();
}

void TFormStars::Separation1Click() {
    const TStarList& stars = document_->Stars();
    if (stars.Count() != 2) return;
    ShowInfoMessage(TranslateString("Stars"), SeparationMessage(stars[0], stars[1]));
}

void TFormStars::Copy1Click() {
    TDocumentRegistry* documents = DocumentServices().Documents;
    if (!document_ || !documents) return;
    if (TVelmoDocument* other = documents->ChooseSecondImage(document_, TranslateString("Stars")))
        if (CopyStarsFrom(*document_, *other)) RefreshGridAndCaption(1);
}

void TFormStars::OpenClick() {
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      "Star files (*.sta);;Text files (*.txt);;All files (*)");
    if (name.isEmpty()) return;
    // Remembered before loading, because Ctrl+Delete in eventFilter loads this name again.
    lastOpened_ = name.toStdString();
    LoadStarFile(*document_, lastOpened_);
}

void TFormStars::SaveClick() {
    QString name = QFileDialog::getSaveFileName(this, QString(), QString(), "Star files (*.sta);;All files (*)");
    if (name.isEmpty()) return;
    if (!name.contains('.')) name += ".sta";
    // The save shows its own error box.
    static_cast<void>(SaveStarFile(*document_, name.toStdString()));
}

void TFormStars::ToggleFlag(int column) {
    const int current = CurrentStar();
    if (current < 0) return;
    TStarItem& star = document_->Stars()[current];
    // Column 4 needs coordinates and column 5 a magnitude; otherwise nothing changes and the
    // redraw is skipped.
    if (column == 4 && star.HasCoords) star.FlagA = !star.FlagA;
    else if (column == 5 && star.HasMag) star.FlagP = !star.FlagP;
    else return;
    document_->DrawStars();
    RefreshGrid();
}

void TFormStars::CellClicked(int row, int column) {
    if (row < 0 || row >= Count()) return;
    // ToggleFlag works on the grid's current row, not on the row passed here; it relies on the
    // mouse press having made the clicked row current before the release arrives.
    if (column == 4 || column == 5) ToggleFlag(column);
    else document_->FlashStar(row);
}

void TFormStars::HeaderClicked(int column) {
    if (!document_ || column < 0 || column >= kStarColumns) return;
    // The sort reorders the document's own list, so star indices taken earlier may afterwards mean
    // other stars. The grid keeps its current row number, not its current star.
    SortStars(document_->Stars(), column, sortedColumn_);
    RefreshGrid();
}

bool TFormStars::eventFilter(QObject* watched, QEvent* event) {
    if (!document_) return QMdiSubWindow::eventFilter(watched, event);
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = grid_->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && at.isValid()) CellClicked(at.row(), at.column());
    } else if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int current = CurrentStar();
        // Returning true keeps a handled key from the grid, which would otherwise use letters such
        // as A and P for its own keyboard search.
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current >= 0) document_->FlashStar(current);
            return true;
        case Qt::Key_Space: Edit1Click(); return true;
        case Qt::Key_A: ToggleFlag(4); return true;
        case Qt::Key_P: ToggleFlag(5); return true;
        case Qt::Key_Delete:
            DeleteCurrent(false);
            // With Ctrl the deletion is followed by loading the last opened star file again;
            // without one, Ctrl+Delete is a plain delete.
            if ((key->modifiers() & Qt::ControlModifier) && !lastOpened_.empty()) LoadStarFile(*document_, lastOpened_);
            return true;
        default: break;
        }
    }
    // Mouse releases come through here as well, so the grid still finishes its own click handling.
    return QMdiSubWindow::eventFilter(watched, event);
}

// Cuts every tie to the document before the base class closes the window. Deletion follows later
// through WA_DeleteOnClose, and until then the grid may still repaint, so the model has to forget
// the document too.
void TFormStars::closeEvent(QCloseEvent* event) {
    if (document_ && document_->StarsView() == this) document_->SetStarsView(nullptr);
    document_ = nullptr;
    model_->Forget();
    StarsWindowSize().Store(*this);
    // The area drops the window from its list here; without it the main window would stay open.
    QMdiSubWindow::closeEvent(event);
}

TFormEditStar::TFormEditStar(QWidget* parent) : QDialog(parent) {
    setObjectName("FormEditStar");
    setWindowTitle(TranslateQString("Edit star"));
    const auto spin = [this](const char* name, double low, double high, int decimals, double step) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setRange(low, high);
        box->setDecimals(decimals);
        box->setSingleStep(step);
        return box;
    };
    edx_ = spin("edx", 0, 20000, 2, 1);
    edy_ = spin("edy", 0, 20000, 2, 1);
    edval_ = spin("edval", 0, 1e20, 3, 1);
    edmag_ = spin("edmag", -30, 40, 3, 0.1);
    edra_ = spin("edra", 0, 359.999995, 6, 0.25);
    eddec_ = spin("eddec", -90, 90, 6, 0.1);
    edra2_ = new QLineEdit(this);
    edra2_->setObjectName("edra2");
    edra2_->setInputMask("00 00 00.099;_");
    eddec2_ = new QLineEdit(this);
    eddec2_->setObjectName("eddec2");
    eddec2_->setInputMask("#00 00 00.00;_");
    auto* form = new QFormLayout(this);
    form->addRow(QString::fromStdString(TranslateString("Centroid") + "  X,Y "), edx_);
    form->addRow(QString(), edy_);
    form->addRow(QString::fromStdString("ADU, " + TranslateString("Magnitude")), edval_);
    form->addRow(QString(), edmag_);
    form->addRow("R.A.", edra_);
    form->addRow(QString(), edra2_);
    form->addRow("DEC.", eddec_);
    form->addRow(QString(), eddec2_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->addButton("Help", QDialogButtonBox::HelpRole)->setObjectName("ButHelp");
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { ShowHelpContext(208); });
    SetHelpContext(*this, 208);
    // The change mark sticks: once the value has differed from the one Load showed, turning it
    // back does not clear it. The text field is rewritten only while this box has the focus;
    // otherwise typing in edra2_ would set the box, which would then overwrite the text under the
    // cursor.
    connect(edra_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        raDecChanged_ = raDecChanged_ || v != shownRa_;
        if (edra_->hasFocus()) edra2_->setText(QString::fromStdString(FormatRaHms3(v)));
    });
    connect(eddec_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        raDecChanged_ = raDecChanged_ || v != shownDec_;
        if (eddec_->hasFocus()) eddec2_->setText(QString::fromStdString(FormatDecDms2(v)));
    });
    connect(edra2_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string t = text.toStdString();
        // The positions count from 1 and follow the input mask: hours at 1, minutes at 4, seconds
        // at 7. For 06 45 00.000 this is (0.75 + 6 + 0) * 15 = 101.25 degrees.
        edra_->setValue(RoundToDigit(-6, (StrToFloatLocale(t, 4) / 60 + StrToFloatLocale(t, 1) +
                                          StrToFloatLocale(t, 7) / 3600) * 15));
    });
    connect(eddec2_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string t = text.toStdString();
        // Degrees are read from position 2, past the sign, and the sign is applied to the whole
        // sum. So -16 30 00.00 gives 16.5 and then -16.5, and -00 30 00.00 keeps its minus.
        const double d = RoundToDigit(-6, StrToFloatLocale(t, 5) / 60 + StrToFloatLocale(t, 2) + StrToFloatLocale(t, 8) / 3600);
        eddec_->setValue(!t.empty() && t[0] == '-' ? -d : d);
    });
    connect(edmag_, &QDoubleSpinBox::valueChanged, this, [this](double v) { magChanged_ = magChanged_ || v != shownMag_; });
}

void TFormEditStar::Load(const TStarItem& star) {
    edx_->setValue(RoundToDigit(-2, star.Xc));
    edy_->setValue(RoundToDigit(-2, star.Yc));
    edval_->setValue(RoundToDigit(-3, star.Adu));
    edmag_->setValue(star.HasMag ? star.Mag : 0);
    edra_->setValue(star.HasCoords ? star.Ra : 0);
    eddec_->setValue(star.HasCoords ? star.Dec : 0);
    edra2_->setText(QString::fromStdString(FormatRaHms3(edra_->value())));
    eddec2_->setText(QString::fromStdString(FormatDecDms2(eddec_->value())));
    // Must follow the setValue calls, whose change signals may have set both marks. The shown
    // values are read back from the boxes, not taken from the star, because a box rounds to its
    // decimals: 101.2871553 is held as 101.287155.
    raDecChanged_ = magChanged_ = false;
    shownRa_ = edra_->value();
    shownDec_ = eddec_->value();
    shownMag_ = edmag_->value();
}

void TFormEditStar::Store(TStarItem& star) const {
    // An untouched sky position keeps its full precision, and a star without coordinates, shown as
    // 0, does not gain false ones. Changing either R.A. or declination writes both.
    if (raDecChanged_) {
        star.HasCoords = true;
        star.Ra = edra_->value();
        star.Dec = eddec_->value();
    }
    if (magChanged_) {
        star.HasMag = true;
        star.Mag = edmag_->value();
    }
    star.Adu = edval_->value();
    // Written even when untouched, so the position takes the two decimals shown: 123.456 becomes
    // 123.46.
    star.Xc = static_cast<float>(edx_->value());
    star.Yc = static_cast<float>(edy_->value());
}

void ShowStarListView(TVelmoDocument* document) {
    if (!document) return;
    // Keeps a document to one star window: an existing view is activated and no second one is
    // made. A new window is registered with the document before it is filled and shown.
    if (TStarsView* view = document->StarsView()) {
        document->ActivateView(*view);
        return;
    }
    auto* window = new TFormStars(*document);
    document->SetStarsView(window);
    window->SetupView(document->NumberedName());
    window->show();
}
