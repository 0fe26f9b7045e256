/*
 * Lets the user edit the shared 15 x 15 kernel as a table of texts and try it on the image.
 * Filling buttons and typing change the table; ReadGrid carries it into KernelStore() on Preview,
 * Get PSF and OK. Prepare binds the document and the mode, then showEvent reloads the table from
 * the store and drops the level limits. resultCurrent_ tells whether the last preview still
 * matches the table, and showingResult_ which image Compare shows next. The filter run here is the
 * preview; OK leaves the kernel in the store and returns.
 */
#include "dialogs/filters/fConvolution.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibSafeFile.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "dialogs/DialogParts.h"
#include "engine/IPConvolve.h"
#include "views/VelmoDocument.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace {
constexpr int kDesignWidth = 558;
constexpr char kFilter[] = "Convolution files  *.cnv|*.cnv";
constexpr char kOpenFilter[] = "Convolution files  *.cnv|*.cnv|All files  *.*|*.*";

// The form's place, kept for the run once a dialog has closed.
std::optional<QPoint>& RememberedPosition() {
    static std::optional<QPoint> position;
    return position;
}


// Draws the outlines of the squares 2, 4 and 6 cells about the centre, and hands the form every
// cell editor's keys.
class TKernelCellDelegate : public QStyledItemDelegate {
public:
    TKernelCellDelegate(QObject* keyFilter, QObject* parent) : QStyledItemDelegate(parent), keyFilter_(keyFilter) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // While a cell is being edited its keys go to the editor widget and not to the table, so
        // the form's filter has to be installed on each new editor as well.
        if (editor != nullptr) editor->installEventFilter(keyFilter_);
        return editor;
    }

    // The distance from the centre is the larger of the column and row distances. Cells at an odd
    // distance get no line; those at 2, 4 and 6 draw their outer edge, which together outlines
    // squares of 5, 9 and 13 cells. Column 9, row 7 draws its right edge; the corner at column 9,
    // row 9 satisfies both conditions and draws right and bottom.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const int c = index.column(), r = index.row();
        const int b = std::abs(c - 7), d = std::abs(r - 7);
        if ((b == 0 && d == 0) || std::max(b, d) % 2 != 0) return;
        painter->save();
        painter->setPen(QColor(160, 167, 176));
        const QRect cell = option.rect;
        if (b >= d && c != 7) {
            const int x = c > 7 ? cell.right() : cell.left();
            painter->drawLine(x, cell.top(), x, cell.bottom());
        }
        if (d >= b && r != 7) {
            const int y = r > 7 ? cell.bottom() : cell.top();
            painter->drawLine(cell.left(), y, cell.right(), y);
        }
        painter->restore();
    }

private:
    QObject* keyFilter_;
};

QPushButton* NewConvolutionButton(QWidget* form, const char* caption, const char* name) {
    auto* button = new QPushButton(caption, form);
    button->setObjectName(name);
    return button;
}

// A rectangle drawn in mask mode is a mask shape, which looks like a selection: say so.
std::string NoPsfRectangleText(bool masked) {
    std::string text = TranslateString("No rectangle selected for the PSF");
    if (masked)
        text += "\r" + TranslateString("The rectangle on the image is a mask shape, not a selection: leave the mask "
                                       "mode (Mask > Create) and select the star again.");
    return text;
}

// The key filter compares single characters, so a separator that is longer or outside ASCII falls
// back to the point.
char UserDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode()) : '.';
}
} // namespace

TFormConvolution::TFormConvolution(QWidget* parent)
    : QDialog(parent), grid_(new QTableWidget(kKernelSide, kKernelSide, this)),
      butLevel_(NewConvolutionButton(this, "Level", "ButLevel")), butPreview_(NewConvolutionButton(this, "Preview", "ButPreview")),
      butCompare_(NewConvolutionButton(this, "Compare", "ButCompare")) {
    SetHelpContext(*this, 510);
    setObjectName("FormConvolution");
    TKernelStore& store = KernelStore();
    // Only the first editor of the run starts from the identity; a later one finds the kernel that
    // was last stored.
    if (!store.Initialised) {
        store.SetIdentity();
        store.Initialised = true;
    }
    grid_->setObjectName("ValGrid");
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setItemDelegate(new TKernelCellDelegate(this, grid_));
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    grid_->setMinimumSize(kDesignWidth, 318);
    if (Options().HasCalibri) {
        QFont font("Calibri");
        font.setPointSize(std::max(8, grid_->font().pointSize()));
        grid_->setFont(font);
    }
    grid_->installEventFilter(this);
    // Fires for typed cells and also for texts set by program, so a preview is marked outdated
    // whichever way the table changes.
    connect(grid_, &QTableWidget::itemChanged, this, [this] { resultCurrent_ = false; });
    butLevel_->setCheckable(true);

    auto* tools = new QHBoxLayout;
    // Each row ties a caption and an object name to a member function; the loop below creates and
    // connects the buttons in this order.
    const struct {
        const char* Caption;
        const char* Name;
        void (TFormConvolution::*Click)();
    } buttons[] = {{"Reset", "ButReset", &TFormConvolution::ButResetClick},
                   {"Gauss", "ButGauss", &TFormConvolution::ButGaussClick},
                   {"Rotate", "ButRotate", &TFormConvolution::ButRotateClick},
                   {"Get PSF", "ButPsf", &TFormConvolution::ButPsfClick},
                   {"Open", "ButOpen", &TFormConvolution::ButOpenClick},
                   {"Save", "ButSave", &TFormConvolution::ButSaveClick}};
    for (const auto& b : buttons) {
        QPushButton* button = NewConvolutionButton(this, b.Caption, b.Name);
        connect(button, &QPushButton::clicked, this, b.Click);
        tools->addWidget(button);
    }
    tools->addWidget(butLevel_);
    connect(butLevel_, &QPushButton::clicked, this, &TFormConvolution::ButLevelClick);
    auto* actions = new QHBoxLayout;
    KeepPlaceWhenHidden(*butCompare_);
    actions->addWidget(butPreview_);
    actions->addWidget(butCompare_);
    actions->addStretch();
    connect(butPreview_, &QPushButton::clicked, this, &TFormConvolution::ButPreviewClick);
    connect(butCompare_, &QPushButton::clicked, this, &TFormConvolution::ButCompareClick);
    QPushButton* ok = NewConvolutionButton(this, "OK", "ButOK");
    QPushButton* cancel = NewConvolutionButton(this, "Cancel", "ButCa");
    QPushButton* help = NewConvolutionButton(this, "Help", "ButHe");
    for (QPushButton* b : {ok, cancel, help}) actions->addWidget(b);
    connect(ok, &QPushButton::clicked, this, &TFormConvolution::ButOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &TFormConvolution::ButHelpClick);
    auto* all = new QVBoxLayout(this);
    all->addWidget(grid_);
    all->addLayout(tools);
    all->addLayout(actions);
    TFCLang(this).Translate();
}

// Must run before the dialog is shown, because the button handlers depend on the document and mode
// set here. Preview is offered for convolution only, and Compare stays hidden until a preview has
// succeeded. A type outside 0..3 gets the plain convolution title.
void TFormConvolution::Prepare(TVelmoDocument& document, bool deconvolution, int type) {
    document_ = &document;
    deconvolution_ = deconvolution;
    SetHelpContext(*this, deconvolution_ ? 512 : 510);
    butPreview_->setVisible(!deconvolution);
    butCompare_->setVisible(false);
    const char* captions[] = {"Maximum Entropy", "Richardson Lucy", "Van Cittert", "Wiener"};
    setWindowTitle(TranslateQString(type >= 0 && type <= 3 ? captions[type] : "Convolution"));
}

bool TFormConvolution::Execute(TVelmoDocument& document, bool deconvolution, int type) {
    Prepare(document, deconvolution, type);
    return exec() == QDialog::Accepted;
}

TKernelGrid TFormConvolution::GridTexts() const {
    TKernelGrid texts;
    for (int r = 0; r < kKernelSide; ++r)
        for (int c = 0; c < kKernelSide; ++c)
            if (const QTableWidgetItem* item = grid_->item(r, c)) texts[r][c] = item->text().toStdString();
    return texts;
}

void TFormConvolution::SetGridTexts(const TKernelGrid& texts) {
    for (int r = 0; r < kKernelSide; ++r)
        for (int c = 0; c < kKernelSide; ++c) {
            const QString text = QString::fromStdString(texts[r][c]);
            // Existing items are reused; new ones are needed only on the first fill, as the table
            // starts without items.
            if (QTableWidgetItem* item = grid_->item(r, c)) item->setText(text);
            else grid_->setItem(r, c, new QTableWidgetItem(text));
        }
    resultCurrent_ = false;
}

// Gauss, Rotate, Open and typing touch only the table, so Cancel discards them unless a Preview or
// Get PSF has stored them in between.
void TFormConvolution::ReadGrid() { ReadKernelGrid(GridTexts(), KernelStore(), ScratchPlane()); }

// Runs at each showing: limits from an earlier use are dropped together with the button state, and
// table edits that never reached the store are replaced by its kernel. The first dialog of a run
// is centred on the parent, later ones appear where the last one closed.
void TFormConvolution::showEvent(QShowEvent* event) {
    KernelStore().ResetLevels();
    butLevel_->setChecked(false);
    SetGridTexts(GridFromKernel(KernelStore().Kernel));
    grid_->setFocus();
    if (RememberedPosition()) {
        move(*RememberedPosition());
    } else if (const QWidget* main = parentWidget()) {
        const QRect frame = main->geometry();
        move(frame.left() + (frame.width() - width()) / 2, frame.top() + (frame.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

// Both OK and Cancel end here, so the place is remembered either way.
void TFormConvolution::done(int result) {
    RememberedPosition() = pos();
    QDialog::done(result);
}

// Does nothing up to the design width. Above it, integer division leaves a small rest: a width of
// 608 gives (608 - 14) / 15 = 39 per column, 585 in all.
void TFormConvolution::FitCells() {
    if (grid_->width() <= kDesignWidth) return;
    for (int i = 0; i < kKernelSide; ++i) {
        grid_->setColumnWidth(i, (grid_->width() - 14) / kKernelSide);
        grid_->setRowHeight(i, (grid_->height() - 18) / kKernelSide);
    }
}

// Sees the events of the table and of each cell editor. Returning false lets the key reach its
// widget, true swallows it. A key press is either passed unchanged, refused with a beep, or
// replaced by a point.
bool TFormConvolution::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::Resize) FitCells();
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Arrows and similar keys carry no text and pass. Delete is let through by its key code, since
    // character 127 would be refused by the filter.
    if (text.size() != 1 || key->key() == Qt::Key_Delete) return false;
    const char16_t unit = text[0].unicode();
    // Characters outside ASCII become '?', which the filter refuses, instead of being cut down to
    // some accepted byte.
    const char typed = unit < 128 ? static_cast<char>(unit) : '?';
    const char accepted = FilterKernelKey(typed, UserDecimalSeparator());
    if (accepted == 0) {
        ControlBeep();
        return true;
    }
    // Other control characters, such as Escape or Tab, do not edit a cell and so leave the preview
    // current; backspace and Enter fall through and mark it outdated.
    if (static_cast<unsigned char>(accepted) < 32 && accepted != '\b' && accepted != '\r') return false;
    resultCurrent_ = false;
    if (accepted == typed) return false;
    // With a comma as separator, the typed comma is swallowed and a point sent in its place. That
    // event comes through this filter again, but now accepted equals typed, so it passes and the
    // recursion ends. sendEvent delivers before it returns, which allows an event on the stack.
    QKeyEvent point(QEvent::KeyPress, Qt::Key_Period, key->modifiers(), ".");
    QCoreApplication::sendEvent(watched, &point);
    return true;
}

// Unlike Gauss and Rotate this writes the store at once, so a following Cancel does not bring the
// old kernel back.
void TFormConvolution::ButResetClick() {
    KernelStore().SetIdentity();
    SetGridTexts(IdentityGrid());
}

void TFormConvolution::ButGaussClick() {
    TAskDialogs* ask = DocumentServices().Ask;
    TAskField sigma{0.3, 2, 0.7, 0.1, true};
    // Without an ask service, or when the question is cancelled, the table stays as it was.
    if (ask == nullptr || !ask->AskNumber(TranslateString("Sigma ?"), "", sigma, true)) return;
    SetGridTexts(GaussGrid(sigma.Value));
}

void TFormConvolution::ButRotateClick() { SetGridTexts(RotatedGrid(GridTexts())); }

// The identity is set first so that a missing selection leaves a neutral kernel in place of the
// former one. ReadGrid runs in both cases, so the store and the scratch plane follow the table
// immediately.
void TFormConvolution::ButPsfClick() {
    SetGridTexts(IdentityGrid());
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    if (document_ != nullptr && document_->HasRectSelection() && document_->SelectionBounds(x1, x2, y1, y2))
        SetGridTexts(PsfGrid(document_->Image(), x1, x2, y1, y2));
    else ShowMessageBox("Velmorix", NoPsfRectangleText(document_ != nullptr && document_->Image().IsMasked()), MB_OK);
    ReadGrid();
}

void TFormConvolution::ButLevelClick() {
    TKernelStore& store = KernelStore();
    // A checkable button has already changed state when clicked arrives: unchecked here means the
    // user has just switched the limit off.
    if (!butLevel_->isChecked()) {
        store.ResetLevels();
        return;
    }
    TAskDialogs* ask = DocumentServices().Ask;
    // The first proposal: the image's maximum (nothing kept) or its background (everything deconvolved).
    const double proposal = document_ == nullptr ? 0
                            : deconvolution_     ? document_->Image().Background
                                                 : document_->Image().Maximum;
    TAskField level{-1e15, 1e15, proposal, 1, true};
    const std::string caption = deconvolution_ ? "Minimum deconvolution level ?" : "Maximum convolution level ?";
    if (ask == nullptr || !ask->AskNumber(TranslateString(caption), "", level, true)) {
        // setChecked does not emit clicked, so this does not enter the handler again. The limit in
        // the store is left as it was.
        butLevel_->setChecked(false);
        return;
    }
    (deconvolution_ ? store.MinDeconvolutionLevel : store.MaxConvolutionLevel) = static_cast<float>(level.Value);
    resultCurrent_ = false;
}

void TFormConvolution::ButPreviewClick() {
    if (document_ == nullptr) return;
    // The filter takes its kernel from the store, so the table has to be read first.
    ReadGrid();
    const TKernelStore& store = KernelStore();
    SetHourglassCursor();
    const bool done =
        Conv15Filter(document_->Image(), UndoImage(), store.Kernel, store.MaxConvolutionLevel, store.KernelUsed);
    SetDefaultCursor();
    // A run that did not complete may not count as a result: the image is restored from the undo
    // copy, and Compare is left as it was.
    if (!done) {
        resultCurrent_ = false;
        document_->RestoreUndo();
        return;
    }
    document_->UpdateDataRangeRounded();
    document_->UpdateAllViews();
    resultCurrent_ = true;
    // The new result is on screen now, so the next Compare click has to show the previous image,
    // whatever was shown before.
    showingResult_ = true;
    butCompare_->setVisible(true);
}

// Alternates between the previous image and the result. The flag is flipped after drawing, since
// it describes what the click found on screen.
void TFormConvolution::ButCompareClick() {
    if (document_ == nullptr) return;
    if (showingResult_) document_->CompareWithPrevious();
    else document_->UpdateAllViews();
    showingResult_ = !showingResult_;
}

void TFormConvolution::ButOpenClick() {
    TFileDialogs* files = DocumentServices().Files;
    std::string fileName;
    if (files == nullptr || !files->ExecuteOpen("cnv", kOpenFilter, Options().ConvolutionFolder(), fileName)) return;
    // The file is read into a copy, and the table is replaced only on success. The store does not
    // change until the table is next read into it.
    TKernelGrid texts = GridTexts();
    if (ReadCnvFile(fileName, texts)) SetGridTexts(texts);
}

void TFormConvolution::ButSaveClick() {
    TFileDialogs* files = DocumentServices().Files;
    std::string fileName;
    if (files == nullptr || !files->ExecuteSave("", "cnv", Options().ConvolutionFolder(), kFilter, fileName)) return;
    // Saves the texts in the table, not the stored kernel, so edits that have not been previewed
    // are included.
    if (!WriteFileReplacing(fileName, CnvFileText(GridTexts()))) ShowWriteError();
}

// The order matters: once accept ends the dialog, Execute returns true and its caller may rely on
// the kernel in the store.
void TFormConvolution::ButOkClick() {
    ReadGrid();
    accept();
}

// The two numbers must match those given to SetHelpContext in Prepare, so that the button and the
// help key open the same topic.
void TFormConvolution::ButHelpClick() { ShowHelpContext(deconvolution_ ? 512 : 510); }
