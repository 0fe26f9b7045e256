#include "app/smalldialogs/fSelect.h"

#include "app/commands/uDocumentLink.h"
#include "app/commands/uQZMaster.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "views/controls/FCLang.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

TFormSelect::TFormSelect(QWidget* parent)
    : QDialog(parent), grid_(new QTableWidget(this)), ok_(new QPushButton("OK", this)),
      cancel_(new QPushButton("Cancel", this)) {
    setObjectName("FormSelect");
    setWindowTitle("Select an image");
    grid_->setObjectName("dg");
    grid_->setColumnCount(4);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->setTextElideMode(Qt::ElideMiddle); // a name too long for the screen keeps its end
    ok_->setObjectName("ButOk");
    ok_->setDefault(true);
    cancel_->setObjectName("ButCa");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    resize(420, 260);
    TFCLang(this).Translate();
    grid_->setHorizontalHeaderLabels({"N#", TranslateQString("Name"), TranslateQString("Size"), TranslateQString("Date")});
    const double base = 282.0 / 8.4;
    const double factors[] = {0.6, 3.3, 1.6, 2.9};
    for (int c = 0; c < 4; ++c) grid_->setColumnWidth(c, static_cast<int>(RoundHalfEven(factors[c] * base)));
    nameColumnWidth_ = grid_->columnWidth(1);

    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFormSelect::SortByColumn);
    connect(grid_, &QTableWidget::cellPressed, this, [this](int row, int) { PressRow(row + 1); });
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { SelectRow(row + 1); });
    connect(ok_, &QPushButton::clicked, this, &TFormSelect::Confirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

int TFormSelect::SelectImage(TVelmoDocument* document, const std::string& caption) {
    if (!caption.empty()) {
        setWindowTitle(QString::fromStdString(caption));
        defaultCaption_ = false;
    }
    reference_ = document;
    return exec();
}

void TFormSelect::showEvent(QShowEvent* event) {
    if (defaultCaption_) setWindowTitle(TranslateQString("Select an image"));
    defaultCaption_ = true;
    FillRows(reference_);
    QDialog::showEvent(event);
    grid_->setFocus();
}

void TFormSelect::FillRows(TVelmoDocument* reference) {
    TDocumentLink* link = DocumentLink();
    reference_ = reference;
    referenceWidth_ = reference != nullptr && link != nullptr ? link->Width(*reference) : 0;
    referenceHeight_ = reference != nullptr && link != nullptr ? link->Height(*reference) : 0;
    sort_.Reset();
    lastRow_ = -1;
    lastTime_ = 0;
    rows_.clear();
    auto rowOf = [link](TVelmoDocument* d, bool isReference) {
        TSelectRow row;
        row.document = d;
        row.number = link->Number(*d);
        row.shortName = link->ShortName(*d);
        row.width = link->Width(*d);
        row.height = link->Height(*d);
        row.date = link->DateText(*d);
        row.jd = link->ObservationJD(*d);
        row.reference = isReference;
        return row;
    };
    if (link != nullptr && ImageWindowCount() > 0) {
        TQZMasterGroup group;
        group.First();
        while (group.Next()) {
            if (group.Current() != reference) rows_.insert(rows_.begin(), rowOf(group.Current(), false));
        }
        if (reference != nullptr) rows_.push_back(rowOf(reference, true));
    }
    selected_ = rows_.empty() ? nullptr : rows_.front().document;
    ShowRows();
    if (!rows_.empty()) {
        const QSignalBlocker block(grid_);
        grid_->setCurrentCell(0, 0);
    }
}

void TFormSelect::ShowRows() {
    const std::string self = TranslateString("[Self]");
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        const TSelectRow& row = rows_[static_cast<size_t>(r)];
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(SelectCellText(row, c, self)));
            if (c == 2 && SelectSizeDiffers(row, referenceWidth_, referenceHeight_)) item->setForeground(QColor(0xD0, 0x60, 0x40));
            if (c == 1) item->setToolTip(QString::fromStdString(row.shortName));
            grid_->setItem(r, c, item);
        }
    }
    WidenNameColumn();
}

void TFormSelect::WidenNameColumn() {
    // Wide enough for the longest name, as far as the screen allows; the window grows with it.
    const QFontMetrics metrics(grid_->font());
    int needed = nameColumnWidth_;
    for (int r = 0; r < grid_->rowCount(); ++r)
        needed = std::max(needed, metrics.horizontalAdvance(grid_->item(r, 1)->text()) + 2 * metrics.averageCharWidth());
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const int others = width() - grid_->columnWidth(1);
    if (screen != nullptr) needed = std::min(needed, screen->availableGeometry().width() * 9 / 10 - others);
    needed = std::max(needed, nameColumnWidth_);
    const int growth = needed - grid_->columnWidth(1);
    grid_->setColumnWidth(1, needed);
    if (growth != 0) resize(width() + growth, height());
}

void TFormSelect::SortByColumn(int column) {
    const bool descending = sort_.ClickDescending(column);
    SortSelectRows(rows_, column, descending);
    const QSignalBlocker block(grid_);
    ShowRows();
}

void TFormSelect::SelectRow(int row) {
    if (row < 1 || row > static_cast<int>(rows_.size())) return;
    selected_ = rows_[static_cast<size_t>(row - 1)].document;
    if (TDocumentLink* link = DocumentLink(); link != nullptr && selected_ != nullptr) link->BringToFront(*selected_);
}

void TFormSelect::PressRow(int row) {
    TDocumentLink* link = DocumentLink();
    if (link != nullptr && selected_ != nullptr) link->UpdateTitle(*selected_, false);
    if (row < 1 || row > static_cast<int>(rows_.size())) return;
    SelectRow(row);
    if (link != nullptr && selected_ != nullptr) link->UpdateTitle(*selected_, true);
    const double now = TimerMs();
    if (IsSelectDoubleClick(row, now, lastRow_, lastTime_)) {
        Confirm();
        return;
    }
    lastRow_ = row;
    lastTime_ = now;
}

void TFormSelect::Confirm() {
    const int current = grid_->currentRow() + 1;
    if (ImageWindowCount() == 0) selected_ = nullptr;
    if (ImageWindowCount() == 0 || (current >= 1 && current <= static_cast<int>(rows_.size()))) accept();
}

void TFormSelect::done(int result) {
    if (TDocumentLink* link = DocumentLink(); link != nullptr && selected_ != nullptr) link->UpdateTitle(*selected_, false);
    QDialog::done(result);
}
