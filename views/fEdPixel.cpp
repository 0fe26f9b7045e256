#include "views/fEdPixel.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "views/PixelEditRules.h"
#include "views/VelmoDocument.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QColor FromRgb(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

} // namespace

TFormEdPixel::TFormEdPixel(QWidget* parent)
    : QDialog(parent), gridPanel_(new QWidget(this)), edL_(new QLineEdit(this)), butPaint_(new QPushButton(this)) {
    setObjectName("FormEdPixel");
    setWindowTitle(QString::fromStdString(TranslateString("Edit pixels")));
    setMinimumSize(418, 320);
    gridPanel_->setObjectName("GridPanel");
    gridPanel_->setFocusPolicy(Qt::StrongFocus);
    gridPanel_->installEventFilter(this);
    edL_->setObjectName("EdL");
    butPaint_->setObjectName("ButPaint");
    butPaint_->setText(QString::fromStdString(TranslateString("Paint")));
    butPaint_->setCheckable(true);
    auto* undo = new QPushButton(QString::fromStdString(TranslateString("Undo all")), this);
    undo->setObjectName("ButUndo");
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton(QString::fromStdString(TranslateString("Cancel")), this);
    auto* top = new QHBoxLayout;
    top->addWidget(butPaint_);
    top->addWidget(undo);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(edL_);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gridPanel_, 1);
    layout->addLayout(bottom);
    connect(butPaint_, &QPushButton::clicked, this, [this] { ButPaintClick(); });
    connect(undo, &QPushButton::clicked, this, [this] { ButUndoClick(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        CommitTyping();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edL_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (paintMode_) return;
        SetCursorValue(ParsePixelText(text.toStdString()));
        gridPanel_->update();
    });
}

void TFormEdPixel::SetCentre(int x, int y) {
    centreX_ = x;
    centreY_ = y;
}

void TFormEdPixel::showEvent(QShowEvent* event) {
    cursorX_ = centreX_;
    cursorY_ = centreY_;
    typing_ = paintMode_ = undoSaved_ = false;
    butPaint_->setChecked(false);
    typed_.clear();
    Refresh();
    gridPanel_->setFocus();
    QDialog::showEvent(event);
}

void TFormEdPixel::SaveUndoOnce() {
    if (undoSaved_ || !document_) return;
    document_->SaveUndo();
    undoSaved_ = true;
}

void TFormEdPixel::Refresh() {
    if (!document_) return;
    edL_->setText(QString::fromStdString(FormatPixelValue(document_->Image().GetLuminance(cursorX_, cursorY_))));
    gridPanel_->update();
}

void TFormEdPixel::SetCursorValue(double value) {
    SaveUndoOnce();
    TQImage& image = document_->Image();
    if (image.IsColor()) SetPixelLuminance(image, cursorX_, cursorY_, value);
    else image.SetPixel(cursorX_, cursorY_, static_cast<float>(value));
}

void TFormEdPixel::TypeChar(char c) {
    if (paintMode_ || !document_) return;
    if (!typing_) typed_.clear();
    if (!AddTypedChar(typed_, c)) return;
    typing_ = true;
    gridPanel_->update();
}

void TFormEdPixel::CommitTyping() {
    if (!typing_) return;
    typing_ = false;
    if (!typed_.empty()) SetCursorValue(ParsePixelText(typed_));
    Refresh();
}

void TFormEdPixel::ButPaintClick() {
    paintMode_ = !paintMode_;
    butPaint_->setChecked(paintMode_);
    lastPaintX_ = -1;
    SaveUndoOnce();
    Refresh();
}

void TFormEdPixel::SetBrush(int size, bool square) {
    brushSize_ = std::clamp(size, 1, 30);
    squareBrush_ = square;
}

void TFormEdPixel::SetPaintColour(float red, float green, float blue) {
    paintRed_ = red;
    paintGreen_ = green;
    paintBlue_ = blue;
}

void TFormEdPixel::PaintAt(int x, int y) {
    if (!document_ || (x == lastPaintX_ && y == lastPaintY_)) return;
    lastPaintX_ = x;
    lastPaintY_ = y;
    SaveUndoOnce();
    TQImage& image = document_->Image();
    const bool integral = !image.RealFloat;
    const auto value = [integral](float v) { return integral ? std::nearbyint(v) : v; };
    for (const TPointI& p : BrushPixels(x, y, brushSize_, squareBrush_)) {
        if (p.x < 0 || p.y < 0 || p.x >= image.GetWidth() || p.y >= image.GetHeight()) continue;
        image.SetPixelRGB(p.x, p.y, value(paintRed_), value(paintGreen_), value(paintBlue_));
    }
    gridPanel_->update();
}

void TFormEdPixel::ButUndoClick() {
    if (!document_ || !undoSaved_) return;
    document_->Image().RestoreUndo();
    document_->UpdateAllViews();
    Refresh();
}

bool TFormEdPixel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != gridPanel_) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::Paint) {
        PaintGrid(*gridPanel_);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            CommitTyping();
            return true;
        }
        if (key->key() == Qt::Key_Escape && typing_) {
            typing_ = false;
            gridPanel_->update();
            return true;
        }
        const QString text = key->text();
        if (text.size() == 1 && text[0].unicode() < 128) {
            TypeChar(static_cast<char>(text[0].unicode()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormEdPixel::PaintGrid(QWidget& panel) {
    if (!document_) return;
    QPainter painter(&panel);
    const TQImage& image = document_->Image();
    const int cols = panel.width() / cellWidth_, rows = panel.height() / cellHeight_;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const int x = centreX_ - cols / 2 + j, y = centreY_ - rows / 2 + i;
            const bool inside = x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight();
            const QRect cell(j * cellWidth_, panel.height() - (i + 1) * cellHeight_, cellWidth_, cellHeight_);
            const bool cursor = x == cursorX_ && y == cursorY_;
            painter.fillRect(cell, cursor && typing_ ? QColor(255, 208, 144)
                                   : inside          ? FromRgb(image.GetDisplayColor(x, y, false)).lighter(130)
                                                     : QColor(64, 72, 88));
            if (cursor && !paintMode_) {
                painter.setPen(QColor(128, 0, 0));
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
            }
            if (!inside) continue;
            painter.setPen(Qt::black);
            const std::string text = cursor && typing_ ? typed_ : FormatPixelValue(image.GetLuminance(x, y));
            painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(text));
        }
}

TFormEdPixel& PixelEditor() {
    static TFormEdPixel* editor = new TFormEdPixel(nullptr);
    return *editor;
}

int ShowPixelEditor(TVelmoDocument& document, int x, int y) {
    TFormEdPixel& editor = PixelEditor();
    editor.SetDocument(&document);
    editor.SetCentre(x, y);
    const int result = editor.exec();
    editor.SetDocument(nullptr);
    return result;
}
