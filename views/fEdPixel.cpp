#include "views/fEdPixel.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "core/LibRandom.h"
#include "core/LibNumText.h"
#include "core/LibUiHooks.h"
#include "views/DocumentServices.h"
#include "views/MainChildStatus.h"
#include "views/PixelEditRules.h"
#include "views/VelmoDocument.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {



QString Number(double value) { return QString::fromStdString(FormatPixelValue(value)); }

// Each button as wide as its caption, so that the row fits the window and no caption is cut.
void FitToCaption(QPushButton& button) {
    const int text = button.fontMetrics().horizontalAdvance(button.text());
    button.setFixedWidth(std::max(text + 12, 22));
}

double EditValue(const QLineEdit& edit) { return ParsePixelText(edit.text().trimmed().toStdString()); }

} // namespace

TFormEdPixel::TFormEdPixel(QWidget* parent)
    : QDialog(parent), gridPanel_(new QWidget(this)), labXY_(new QLabel(this)), edL_(new QLineEdit(this)),
      labRGB_(new QLabel("RGB =", this)), edR_(new QLineEdit(this)), edG_(new QLineEdit(this)), edB_(new QLineEdit(this)),
      butPaint_(new QPushButton(this)), toolPanel_(new QWidget(this)), edPaintNoise_(new QLineEdit(toolPanel_)),
      cbBrushShape_(new QComboBox(toolPanel_)), edBrushSize_(new QSpinBox(toolPanel_)) {
    setObjectName("FormEdPixel");
    setWindowTitle(TranslateQString("Edit pixels"));
    setMinimumSize(418, 320);
    resize(600, 420);
    BuildControls();
}

void TFormEdPixel::BuildControls() {
    auto* top = new QHBoxLayout;
    const auto button = [this, top](const char* name, const QString& text, auto&& slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        FitToCaption(*b);
        connect(b, &QPushButton::clicked, this, slot);
        top->addWidget(b);
        return b;
    };
    button("ButLeft", "<", [this] { ScrollView(-1, 0); });
    button("ButRight", ">", [this] { ScrollView(1, 0); });
    button("ButUp", "^", [this] { ScrollView(0, 1); });
    button("ButDown", "v", [this] { ScrollView(0, -1); });
    button("ButZin", "+", [this] {
        if (typing_) return;
        SetZoom(zoom_ + 1);
        if (std::abs(cursorX_ - centreX_) >= Cols() / 2 || std::abs(cursorY_ - centreY_) >= Rows() / 2) {
            cursorX_ = centreX_;
            cursorY_ = centreY_;
        }
        Refresh();
    });
    button("ButZout", "-", [this] {
        if (!typing_) SetZoom(zoom_ - 1);
    });
    button("ButNeg", "N", [this] {
        negative_ = !negative_;
        gridPanel_->update();
    });
    button("ButLumP", "L+", [this] {
        if (document_) document_->StepVisualization(kKeyPageDown, 0);
        Refresh();
    });
    button("ButLumM", "L-", [this] {
        if (document_) document_->StepVisualization(kKeyPageUp, 0);
        Refresh();
    });
    top->addWidget(butPaint_);
    butPaint_->setObjectName("ButPaint");
    butPaint_->setText(TranslateQString("Paint"));
    FitToCaption(*butPaint_);
    butPaint_->setCheckable(true);
    butPaint_->setFocusPolicy(Qt::NoFocus);
    connect(butPaint_, &QPushButton::clicked, this, [this] { ButPaintClick(); });
    button("ButPreview", TranslateQString("Preview"), [this] {
        if (!document_) return;
        document_->UpdateDataRange();
        document_->UpdateAllViews();
    });
    button("ButPrint", TranslateQString("Print"), [this] { ButPrintClick(); });
    button("ButUndo", TranslateQString("Undo all"), [this] { ButUndoClick(); });
    button("ButHelp", TranslateQString("Help"), [] { ShowHelpContext(214); });
    SetHelpContext(*this, 214);
    top->addStretch();

    gridPanel_->setObjectName("GridPanel");
    gridPanel_->setFocusPolicy(Qt::StrongFocus);
    gridPanel_->setMouseTracking(true);
    gridPanel_->installEventFilter(this);

    auto* bottom = new QHBoxLayout;
    labXY_->setObjectName("LabXY");
    bottom->addWidget(labXY_);
    edL_->setObjectName("EdL");
    bottom->addWidget(edL_);
    edL_->setMinimumWidth(edL_->fontMetrics().horizontalAdvance("-0.0000000E+000"));
    labRGB_->setObjectName("LabRGB");
    bottom->addWidget(labRGB_);
    const char* planeNames[3] = {"EdR", "EdG", "EdB"};
    QLineEdit* planes[3] = {edR_, edG_, edB_};
    for (int i = 0; i < 3; ++i) {
        planes[i]->setObjectName(planeNames[i]);
        bottom->addWidget(planes[i]);
        connect(planes[i], &QLineEdit::textEdited, this, [this, i] {
            if (paintMode_ || !document_ || !document_->IsColor()) return;
            SaveUndoOnce();
            float rgb[3] = {};
            document_->Image().GetPixelRGB(cursorX_, cursorY_, rgb[0], rgb[1], rgb[2]);
            rgb[i] = static_cast<float>(EditValue(i == 0 ? *edR_ : i == 1 ? *edG_ : *edB_));
            document_->Image().SetPixelRGB(cursorX_, cursorY_, rgb[0], rgb[1], rgb[2]);
            edL_->setText(Number(document_->Image().GetLuminance(cursorX_, cursorY_)));
            gridPanel_->update();
        });
    }
    connect(edL_, &QLineEdit::textEdited, this, [this] {
        if (paintMode_ || !document_) return;
        SetCursorValue(EditValue(*edL_));
        ShowPlanes();
        gridPanel_->update();
    });
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ButOk");
    auto* cancel = new QPushButton(TranslateQString("Cancel"), this);
    cancel->setObjectName("ButCancel");
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, [this] {
        CommitTyping();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Paint mode: colour, noise and brush over the bottom bar.
    toolPanel_->setObjectName("ToolPanel");
    auto* tools = new QHBoxLayout(toolPanel_);
    tools->setContentsMargins(0, 0, 0, 0);
    labX_ = new QLabel(toolPanel_);
    labX_->setObjectName("LabX");
    labY_ = new QLabel(toolPanel_);
    labY_->setObjectName("LabY");
    tools->addWidget(labX_);
    tools->addWidget(labY_);
    const char* paintNames[3] = {"EdPaintR", "EdPaintG", "EdPaintB"};
    for (int i = 0; i < 3; ++i) {
        edPaint_[i] = new QLineEdit("0", toolPanel_);
        edPaint_[i]->setObjectName(paintNames[i]);
        tools->addWidget(edPaint_[i]);
        connect(edPaint_[i], &QLineEdit::textEdited, this, [this, i](const QString& text) {
            const auto v = static_cast<float>(ParsePixelText(text.trimmed().toStdString()));
            // A monochrome image paints one value: the three edits stay equal.
            if (document_ && !document_->IsColor()) {
                for (QLineEdit* e : edPaint_)
                    if (e != edPaint_[i]) e->setText(text);
                paintRed_ = paintGreen_ = paintBlue_ = v;
                return;
            }
            (i == 0 ? paintRed_ : i == 1 ? paintGreen_ : paintBlue_) = v;
        });
    }
    edPaintNoise_->setObjectName("EdPaintNoise");
    edPaintNoise_->setText("0");
    tools->addWidget(edPaintNoise_);
    connect(edPaintNoise_, &QLineEdit::textEdited, this, [this] {
        noise_ = static_cast<float>(std::clamp(EditValue(*edPaintNoise_), 0.0, 1e18));
    });
    cbBrushShape_->setObjectName("CBBrushShape");
    cbBrushShape_->addItems({TranslateQString("Circle"), TranslateQString("Square")});
    tools->addWidget(cbBrushShape_);
    edBrushSize_->setObjectName("EdBrushSize");
    edBrushSize_->setRange(1, 30);
    tools->addWidget(edBrushSize_);
    connect(cbBrushShape_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetBrush(edBrushSize_->value(), index == 1); });
    connect(edBrushSize_, &QSpinBox::valueChanged, this,
            [this](int size) { SetBrush(size, cbBrushShape_->currentIndex() == 1); });
    auto* back = new QPushButton(TranslateQString("Back"), toolPanel_);
    back->setObjectName("ButBack");
    tools->addWidget(back);
    connect(back, &QPushButton::clicked, this, [this] { ButPaintClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gridPanel_, 1);
    layout->addLayout(bottom);
    layout->addWidget(toolPanel_);
    toolPanel_->hide();
}

void TFormEdPixel::SetCentre(int x, int y) {
    centreX_ = x;
    centreY_ = y;
}

void TFormEdPixel::showEvent(QShowEvent* event) {
    cursorX_ = centreX_;
    cursorY_ = centreY_;
    typing_ = paintMode_ = undoSaved_ = painting_ = false;
    butPaint_->setChecked(false);
    toolPanel_->hide();
    typed_.clear();
    const bool colour = document_ && document_->IsColor();
    for (QLineEdit* e : {edR_, edG_, edB_, edPaint_[1], edPaint_[2]}) e->setReadOnly(!colour);
    // A monochrome pixel has its value only: no planes beside it to read as its value.
    labRGB_->setVisible(colour);
    for (QLineEdit* e : {edR_, edG_, edB_}) e->setVisible(colour);
    Refresh();
    gridPanel_->setFocus();
    QDialog::showEvent(event);
}

void TFormEdPixel::SaveUndoOnce() {
    if (undoSaved_ || !document_) return;
    document_->SaveUndo();
    undoSaved_ = true;
}

void TFormEdPixel::ShowPlanes() {
    if (!document_ || !document_->IsColor()) return;
    float r = 0, g = 0, b = 0;
    document_->Image().GetPixelRGB(cursorX_, cursorY_, r, g, b);
    edR_->setText(Number(r));
    edG_->setText(Number(g));
    edB_->setText(Number(b));
}

void TFormEdPixel::Refresh() {
    if (!document_) return;
    labXY_->setText(QString("X,Y = %1,%2").arg(cursorX_).arg(cursorY_));
    edL_->setText(Number(document_->Image().GetLuminance(cursorX_, cursorY_)));
    ShowPlanes();
    WriteXYToPanels(*document_, cursorX_, cursorY_, false, false);
    gridPanel_->update();
}

double TFormEdPixel::ShownValue(int x, int y) const {
    const TQImage& image = document_->Image();
    const double value = image.GetLuminance(x, y);
    return image.IsColor() && !image.RealFloat ? std::nearbyint(value) : value;
}

void TFormEdPixel::SetCursorValue(double value) {
    SaveUndoOnce();
    TQImage& image = document_->Image();
    if (image.IsColor()) SetPixelLuminance(image, cursorX_, cursorY_, value);
    else image.SetPixel(cursorX_, cursorY_, static_cast<float>(value));
}

void TFormEdPixel::TypeChar(char c) {
    if (paintMode_ || !document_) return;
    std::string text = typing_ ? typed_ : std::string();
    if (!AddTypedChar(text, c)) return;
    typed_ = text;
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
    toolPanel_->setVisible(paintMode_);
    painting_ = false;
    lastPaintX_ = -1;
    SaveUndoOnce();
    Refresh();
}

void TFormEdPixel::SetBrush(int size, bool square) {
    brushSize_ = std::clamp(size, 1, 30);
    squareBrush_ = square;
    lastMouse_ = PanelPointOf(centreX_, centreY_);
    gridPanel_->update();
}

void TFormEdPixel::SetPaintColour(float red, float green, float blue) {
    paintRed_ = red;
    paintGreen_ = green;
    paintBlue_ = blue;
}

void TFormEdPixel::PaintAtPixel(int x, int y) {
    if (!document_ || (x == lastPaintX_ && y == lastPaintY_)) return;
    lastPaintX_ = x;
    lastPaintY_ = y;
    SaveUndoOnce();
    TQImage& image = document_->Image();
    for (const TPointI& p : BrushPixels(x, y, brushSize_, squareBrush_)) {
        if (p.x < 0 || p.y < 0 || p.x >= image.GetWidth() || p.y >= image.GetHeight()) continue;
        const float n = noise_ > 0 ? RandomNormal(noise_) : 0.0f;
        float rgb[3] = {paintRed_ + n, paintGreen_ + n, paintBlue_ + n};
        if (!image.RealFloat)
            for (float& v : rgb) v = std::nearbyint(v);
        if (image.IsColor()) image.SetPixelRGB(p.x, p.y, rgb[0], rgb[1], rgb[2]);
        else image.SetPixel(p.x, p.y, rgb[1]);
    }
    gridPanel_->update();
}

void TFormEdPixel::ButUndoClick() {
    if (!document_ || !undoSaved_) return;
    document_->Image().RestoreUndo();
    document_->UpdateAllViews();
    Refresh();
}

bool TFormEdPixel::ButPrintClick() {
    TPrintService* printing = DocumentServices().Printing;
    if (!printing) return false;
    const QPixmap picture = grab();
    return printing->PrintPage(windowTitle().toStdString(), [&picture](QPainter& page, int width, int height) {
        const QSize size = picture.size().scaled(width, height, Qt::KeepAspectRatio);
        page.drawPixmap(QRect(QPoint(0, 0), size), picture);
    });
}

int TFormEdPixel::Cols() const { return std::max(1, gridPanel_->width() / CellSizeOfZoom(zoom_).Width); }

int TFormEdPixel::Rows() const { return std::max(1, gridPanel_->height() / CellSizeOfZoom(zoom_).Height); }

QPoint TFormEdPixel::PixelAt(QPoint panelPoint) const {
    const TCellSize cell = CellSizeOfZoom(zoom_);
    const int j = panelPoint.x() / cell.Width, i = (Rows() * cell.Height - panelPoint.y() - 1) / cell.Height;
    return {centreX_ - Cols() / 2 + j, centreY_ - Rows() / 2 + i};
}

QPoint TFormEdPixel::PanelPointOf(int x, int y) const {
    const TCellSize cell = CellSizeOfZoom(zoom_);
    const int j = x - centreX_ + Cols() / 2, i = y - centreY_ + Rows() / 2;
    return {j * cell.Width + cell.Width / 2, (Rows() - 1 - i) * cell.Height + cell.Height / 2};
}

void TFormEdPixel::SetZoom(int level) {
    if (level < 0 || level >= kPixelZoomLevels || level == zoom_) return;
    zoom_ = level;
    gridPanel_->update();
}

void TFormEdPixel::ScrollView(int dx, int dy) {
    if (!document_) return;
    const int w = document_->Width(), h = document_->Height(), cols = Cols(), rows = Rows();
    const bool allowed = (dx < 0 && centreX_ + cols / 2 - 1 >= 0) || (dx > 0 && centreX_ + 1 - cols / 2 < w) ||
                         (dy < 0 && centreY_ + rows / 2 - 1 >= 0) || (dy > 0 && centreY_ + 1 - rows / 2 < h);
    if (allowed) {
        centreX_ += dx;
        centreY_ += dy;
        cursorX_ += dx;
        cursorY_ += dy;
    }
    Refresh();
}

void TFormEdPixel::MoveCursor(int dx, int dy) {
    CommitTyping();
    const int x = cursorX_ + dx, y = cursorY_ + dy;
    if (x < 0 || y < 0 || x >= document_->Width() || y >= document_->Height()) return;
    cursorX_ = x;
    cursorY_ = y;
    // The view follows a cursor that leaves it.
    const int left = centreX_ - Cols() / 2, bottom = centreY_ - Rows() / 2;
    if (x < left || x >= left + Cols()) centreX_ += dx;
    if (y < bottom || y >= bottom + Rows()) centreY_ += dy;
    Refresh();
}

bool TFormEdPixel::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (typing_) {
        switch (key) {
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (!typed_.empty()) typed_.pop_back();
            gridPanel_->update();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: CommitTyping(); return true;
        case Qt::Key_Escape:
            typing_ = false;
            gridPanel_->update();
            return true;
        default: break;
        }
    }
    const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    const int arrows[4][3] = {{Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, 1}, {Qt::Key_Down, 0, -1}};
    for (const auto& [k, dx, dy] : arrows) {
        if (key != k) continue;
        if ((modifiers & Qt::ShiftModifier) || paintMode_) ScrollView(dx, dy);
        else MoveCursor(dx, dy);
        return true;
    }
    if (keypad && key == Qt::Key_Plus) {
        SetZoom(zoom_ + 1);
        return true;
    }
    if (keypad && key == Qt::Key_Minus) {
        SetZoom(zoom_ - 1);
        return true;
    }
    if (key == Qt::Key_F11 || key == Qt::Key_F12) {
        negative_ = !negative_;
        gridPanel_->update();
        return true;
    }
    if (!typing_ && !paintMode_ && key == Qt::Key_C) {
        document_->Image().GetPixelRGB(cursorX_, cursorY_, paintRed_, paintGreen_, paintBlue_);
        return true;
    }
    if (!typing_ && !paintMode_ && key == Qt::Key_V) {
        SaveUndoOnce();
        document_->Image().SetPixelRGB(cursorX_, cursorY_, paintRed_, paintGreen_, paintBlue_);
        Refresh();
        return true;
    }
    if (!typing_ && key == Qt::Key_S) {
        document_->SelectPoint(cursorX_, cursorY_);
        return true;
    }
    return false;
}

void TFormEdPixel::MousePress(QPoint at, Qt::MouseButton button) {
    const QPoint pixel = PixelAt(at);
    lastMouse_ = at;
    if (button == Qt::LeftButton && paintMode_) {
        painting_ = true;
        PaintAtPixel(pixel.x(), pixel.y());
        return;
    }
    if (button == Qt::LeftButton) {
        CommitTyping();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const bool second = now - lastClickTick_ <= 250 && pixel == lastClickPixel_;
        lastClickTick_ = now;
        lastClickPixel_ = pixel;
        cursorX_ = pixel.x();
        cursorY_ = pixel.y();
        if (second) {
            typed_ = FormatPixelValue(ShownValue(cursorX_, cursorY_));
            typing_ = true;
        }
        Refresh();
        return;
    }
    if (typing_) {
        typing_ = false;
        gridPanel_->update();
        return;
    }
    dragButton_ = button;
    dragStart_ = at;
    dragCentreX_ = centreX_;
    dragCentreY_ = centreY_;
    dragCursorDx_ = cursorX_ - centreX_;
    dragCursorDy_ = cursorY_ - centreY_;
    dragZoom_ = zoom_;
    dragMoved_ = false;
}

void TFormEdPixel::MouseMove(QPoint at, Qt::MouseButtons buttons) {
    if (painting_ && (buttons & Qt::LeftButton)) {
        const QPoint middle = (lastMouse_ + at) / 2;
        const QPoint a = PixelAt(middle), b = PixelAt(at);
        PaintAtPixel(a.x(), a.y());
        PaintAtPixel(b.x(), b.y());
    } else if (dragButton_ == Qt::RightButton) {
        const TCellSize cell = CellSizeOfZoom(zoom_);
        const int dx = (dragStart_.x() - at.x()) * 2 / cell.Width, dy = (dragStart_.y() - at.y()) * 2 / cell.Height;
        centreX_ = std::clamp(dragCentreX_ + dx, 0, document_->Width() - 1);
        centreY_ = std::clamp(dragCentreY_ - dy, 0, document_->Height() - 1);
        cursorX_ = centreX_ + dragCursorDx_;
        cursorY_ = centreY_ + dragCursorDy_;
        dragMoved_ = dragMoved_ || std::abs(dx) + std::abs(dy) > 1;
        Refresh();
    } else if (dragButton_ == Qt::MiddleButton) {
        SetZoom(dragZoom_ + (dragStart_.y() - at.y()) / 20);
    }
    lastMouse_ = at;
    if (paintMode_) {
        const QPoint pixel = PixelAt(at);
        labX_->setText(QString("X = %1").arg(pixel.x()));
        labY_->setText(QString("Y = %1").arg(pixel.y()));
        WriteXYToPanels(*document_, pixel.x(), pixel.y(), false, false);
        gridPanel_->update();
    }
}

void TFormEdPixel::MouseRelease(QPoint at, Qt::MouseButton button) {
    if (paintMode_ && button == Qt::RightButton && dragButton_ == Qt::RightButton && !dragMoved_) {
        const QPoint pixel = PixelAt(at);
        document_->Image().GetPixelRGB(pixel.x(), pixel.y(), paintRed_, paintGreen_, paintBlue_);
    }
    dragButton_ = Qt::NoButton;
    painting_ = false;
}

bool TFormEdPixel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != gridPanel_ || !document_) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: PaintGrid(*gridPanel_); return true;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (KeyDown(key->key(), key->modifiers())) return true;
        const QString text = key->text();
        const bool keypadMinus = key->key() == Qt::Key_Minus && (key->modifiers() & Qt::KeypadModifier);
        if (!keypadMinus && text.size() == 1 && text[0].unicode() < 128) {
            TypeChar(static_cast<char>(text[0].unicode()));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        MousePress(mouse->position().toPoint(), mouse->button());
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        MouseMove(mouse->position().toPoint(), mouse->buttons());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        MouseRelease(mouse->position().toPoint(), mouse->button());
        return true;
    }
    case QEvent::Wheel: {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (typing_) {
            typed_ = FormatPixelValue(ParsePixelText(typed_) + (delta > 0 ? 1 : -1));
            gridPanel_->update();
        } else {
            document_->WheelVisualization(delta, 0);
            Refresh();
        }
        return true;
    }
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormEdPixel::PaintGrid(QWidget& panel) {
    const TQImage& image = document_->Image();
    const TCellSize size = CellSizeOfZoom(zoom_);
    const int cols = Cols(), rows = Rows();
    QImage picture(std::max(1, cols * size.Width), std::max(1, rows * size.Height), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const int x = centreX_ - cols / 2 + j, y = centreY_ - rows / 2 + i;
            const bool inside = x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight();
            const QRect cell(j * size.Width, (rows - 1 - i) * size.Height, size.Width, size.Height);
            const bool cursor = x == cursorX_ && y == cursorY_;
            const uint32_t base = inside ? image.GetDisplayColor(x, y, false) : 0x404858;
            const uint32_t colour =
                cursor && typing_ ? (negative_ ? 0x704030 : 0xFFD090) : CellColour(base, zoom_, negative_);
            painter.fillRect(cell, RgbToQColor(colour));
            if (zoom_ > 0) {
                painter.setPen(RgbToQColor(BlendColour(colour, 0xFFFFFF, 0.97)));
                painter.drawLine(cell.topLeft(), cell.bottomLeft());
                painter.drawLine(cell.topLeft(), cell.topRight());
                painter.setPen(RgbToQColor(BlendColour(colour, 0x000000, 0.95)));
                painter.drawLine(cell.topRight(), cell.bottomRight());
                painter.drawLine(cell.bottomLeft(), cell.bottomRight());
            }
            if (cursor && !paintMode_ && !(typing_ && zoom_ <= 2)) {
                painter.setPen(negative_ ? QColor(160, 232, 232) : QColor(128, 0, 0));
                painter.drawRect(cell.adjusted(0, 0, -1, -1));
            }
            if (!inside || (zoom_ < 3 && !(cursor && typing_))) continue;
            const std::string text = cursor && typing_ ? (zoom_ <= 2 ? " " + typed_ : typed_)
                                                       : FormatPixelValue(ShownValue(x, y));
            painter.end();
            DrawGlyphText(reinterpret_cast<uint32_t*>(picture.bits()), static_cast<int>(picture.bytesPerLine() / 4),
                          cell.left(), cell.top(), cell.width(), cell.height(), text, negative_);
            painter.begin(&picture);
        }
    painter.end();
    QPainter out(&panel);
    out.drawImage(0, 0, picture);
    if (!paintMode_ || !panel.rect().contains(lastMouse_)) return;
    // The brush outline about the cell under the mouse, half a cell right and up for even sizes.
    const QPoint pixel = PixelAt(lastMouse_);
    const QPoint centre = PanelPointOf(pixel.x(), pixel.y());
    const double shift = brushSize_ % 2 == 0 ? 0.5 : 0;
    const QRectF box(centre.x() + (shift - brushSize_ / 2.0) * size.Width,
                     centre.y() - (shift + brushSize_ / 2.0) * size.Height, brushSize_ * size.Width,
                     brushSize_ * size.Height);
    out.setPen(QPen(QColor(96, 96, 96), 1, Qt::DotLine));
    out.setBrush(Qt::NoBrush);
    if (squareBrush_) out.drawRect(box);
    else out.drawEllipse(box);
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
