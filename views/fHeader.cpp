#include "views/fHeader.h"

#include "core/LibLang.h"
#include "core/LibRegularFile.h"
#include "core/LibSafeFile.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"
#include "views/HeaderRules.h"
#include "views/SubWindows.h"
#include "views/VelmoDocument.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace {

TRememberedSize& HeaderWindowSize() {
    static TRememberedSize size;
    return size;
}


class THeaderHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        for (const THeaderSpan& span : HeaderLineSpans(text.toLatin1().toStdString())) {
            QTextCharFormat format;
            if (span.Background) format.setBackground(RgbToQColor(span.Colour));
            else format.setForeground(RgbToQColor(span.Colour));
            setFormat(span.First, span.Last - span.First + 1, format);
        }
    }
};


} // namespace

THeaderEditor::THeaderEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("MemoHeader");
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabStopDistance(fontMetrics().horizontalAdvance(' ') * 3);
    new THeaderHighlighter(document());
}

void THeaderEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setPen(QColor(216, 216, 216));
    const double advance = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const double left = contentOffset().x() + document()->documentMargin();
    for (int column : {30, 80}) {
        const int x = static_cast<int>(left + column * advance);
        painter.drawLine(x, 0, x, viewport()->height());
    }
}

TFormHeader::TFormHeader(TVelmoDocument& document) : document_(&document), memo_(new THeaderEditor(this)) {
    setObjectName("Header");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(314, 319);
    setWidget(memo_);
    memo_->installEventFilter(this);
    BuildMenu();
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] { undo_->setEnabled(true); });
    HeaderWindowSize().ApplyTo(*this);
    PlaceToolWindow(*this, document.ImageView(), 220);
}

TFormHeader::~TFormHeader() {
    if (document_ && document_->HeaderView() == this) document_->SetHeaderView(nullptr);
}

void TFormHeader::BuildMenu() {
    popup_ = new QMenu(this);
    popup_->setObjectName("PMenu");
    const auto add = [this](const char* name, const char* text, auto&& slot) {
        QAction* item = popup_->addAction(TranslateQString(text));
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, slot);
        return item;
    };
    undo_ = add("Undo1", "Undo", [this] { LoadFromImage(); });
    undo_->setEnabled(false);
    popup_->addSeparator();
    protect_ = add("Protect1", "Protect header", [] {});
    protect_->setCheckable(true);
    protect_->setChecked(true);
    popup_->addSeparator();
    add("Cut1", "Cut", [this] { memo_->cut(); })->setShortcut(QKeySequence("Ctrl+X"));
    add("Copy1", "Copy", [this] { memo_->copy(); })->setShortcut(QKeySequence("Ctrl+C"));
    add("Paste1", "Paste", [this] { memo_->paste(); })->setShortcut(QKeySequence("Ctrl+V"));
    popup_->addSeparator();
    add("Insert1", "Insert from file", [this] { InsertFromFile(); });
    add("Saveas", "Export to file", [this] { ExportToFile(); });
    popup_->addSeparator();
    add("Help1", "Help", [] { ShowHelpContext(216); });
    SetHelpContext(*this, 216);
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(memo_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup_->popup(memo_->viewport()->mapToGlobal(at)); });
}

void TFormHeader::LoadFromImage() {
    if (!document_) return;
    QStringList lines;
    for (const std::string& card : document_->Image().Header()) lines << QString::fromStdString(card);
    const int column = memo_->textCursor().positionInBlock();
    const QSignalBlocker quiet(memo_);
    memo_->setPlainText(lines.join('\n'));
    memo_->document()->setModified(false);
    undo_->setEnabled(false);
    QTextBlock block = memo_->document()->findBlockByNumber(kProtectedLines);
    if (!block.isValid()) block = memo_->document()->lastBlock();
    QTextCursor caret(block);
    caret.setPosition(block.position() + std::min(column, block.length() - 1));
    memo_->setTextCursor(caret);
    // The caret waits on the first editable card, but the window opens at the first card.
    memo_->verticalScrollBar()->setValue(0);
    memo_->horizontalScrollBar()->setValue(0);
}

void TFormHeader::StoreToImage() {
    if (!document_) return;
    TFitsStrings& header = document_->Image().Header();
    header.Clear();
    for (QTextBlock b = memo_->document()->begin(); b.isValid(); b = b.next()) header.Add(b.text().toStdString());
    undo_->setEnabled(false);
    memo_->document()->setModified(false);
}

bool TFormHeader::IsModified() const { return memo_->document()->isModified(); }

bool TFormHeader::CanEdit() const { return CanEditHeaderLine(protect_->isChecked(), memo_->textCursor().blockNumber()); }

bool TFormHeader::IsActiveWindow() const { return IsActiveSubWindow(*this); }

void TFormHeader::BringToFront() { BringSubWindowToFront(*this); }

bool TFormHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == memo_ && event->type() == QEvent::KeyPress && !CanEdit()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) {
            // Typing on a protected card moves the caret down instead.
            QApplication::beep();
            memo_->moveCursor(QTextCursor::Down);
            return true;
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

void TFormHeader::InsertFromFile() {
    if (!CanEdit()) return;
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString(), "Text files (*.txt);;All files (*)");
    std::string bytes;
    if (name.isEmpty() || !ReadRegularFile(name.toStdString(), 64u << 20, bytes)) return;
    QString text = QString::fromStdString(TextFromSystemCodePage(bytes));
    text.remove('\r');
    if (!text.endsWith('\n')) text += '\n';
    QTextCursor caret = memo_->textCursor();
    caret.movePosition(QTextCursor::StartOfBlock);
    caret.insertText(text);
}

void TFormHeader::ExportToFile() {
    QString name = QFileDialog::getSaveFileName(this, QString(), QString(), "Text files (*.txt);;All files (*)");
    if (name.isEmpty()) return;
    if (!name.contains('.')) name += ".txt";
    std::string text;
    for (QTextBlock b = memo_->document()->begin(); b.isValid(); b = b.next())
        text += b.text().toStdString() + "\r\n";
    if (!WriteFileReplacing(name.toStdString(), text)) ShowWriteError();
}

void TFormHeader::closeEvent(QCloseEvent* event) {
    if (document_ && IsModified()) {
        document_->SetModified(true);
        StoreToImage();
    }
    if (document_ && document_->HeaderView() == this) document_->SetHeaderView(nullptr);
    document_ = nullptr;
    HeaderWindowSize().Store(*this);
    // The area drops the window from its list here; without it the main window would stay open.
    QMdiSubWindow::closeEvent(event);
}

void ShowHeaderView(TVelmoDocument* document) {
    if (!document) return;
    if (THeaderView* view = document->HeaderView()) {
        document->ActivateView(*view);
        return;
    }
    auto* window = new TFormHeader(*document);
    document->SetHeaderView(window);
    window->setWindowTitle(QString::fromStdString(TranslateString("Header") + " " + document->NumberedName()));
    window->setToolTip(window->windowTitle());
    window->LoadFromImage();
    window->show();
}
