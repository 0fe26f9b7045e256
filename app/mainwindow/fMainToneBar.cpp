// The tone bar's handlers: the arrows dragged along the bar and the clicks beside it set the
// display levels of the active image; a Shift+Ctrl click on the bar shows the camera window.
#include "app/mainwindow/fMain.h"

#include "app/camera/fCamera.h"
#include "app/mainwindow/uToneBar.h"
#include "views/VelmoDocument.h"
#include "views/controls/QArrow.h"

#include <QLabel>
#include <QMouseEvent>

TToneLevels ToneLevelsOf(const TVelmoDocument& document) {
    const TQImage& image = document.Image();
    return {image.Minimum, image.Maximum, document.VisualLow(), document.VisualHigh()};
}

bool TMainForm::ToneBarEvent(QObject* watched, QEvent* e) {
    const bool arrow = watched == labMax_ || watched == labMin_;
    if (!arrow && watched != tonePanel_ && watched != imageBar_) return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
        if (!arrow && (mouse->modifiers() & both) == both) {
            ShowCameraWindow(this);
        } else if (watched == tonePanel_) {
            TonePanelMouseDown(static_cast<int>(mouse->position().x()), static_cast<int>(mouse->position().y()));
        } else if (arrow && ActiveImageDocument() != nullptr) {
            const bool starts = watched == labMax_ ? mouse->button() != Qt::RightButton : mouse->button() == Qt::LeftButton;
            if (starts) dragArrow_ = static_cast<TQArrow*>(watched);
        }
        return true; // a press on the arrows or the bar is not a click beside the bar
    }
    case QEvent::MouseMove:
        if (watched != dragArrow_) return false;
        DragToneArrow(static_cast<int>(static_cast<QMouseEvent*>(e)->position().y()));
        return true;
    case QEvent::MouseButtonRelease:
        if (!arrow) return false;
        dragArrow_ = nullptr;
        return true;
    default: return false;
    }
}

void TMainForm::DragToneArrow(int mouseY) {
    const int barHeight = imageBar_->height();
    const int top = ToneDragTop(mouseY, dragArrow_->y(), dragArrow_->height(), barHeight);
    dragArrow_->move(dragArrow_->x(), top);
    // The dragged arrow pushes the other one along.
    if (dragArrow_ == labMax_ && labMin_->y() < top) labMin_->move(labMin_->x(), top);
    if (dragArrow_ == labMin_ && labMax_->y() > top) labMax_->move(labMax_->x(), top);
    ApplyToneArrows();
    dragArrow_->repaint();
}

void TMainForm::ApplyToneArrows() {
    TVelmoDocument* document = ActiveImageDocument();
    if (document == nullptr) return;
    const TToneLevels range = ToneLevelsOf(*document);
    const int barHeight = imageBar_->height();
    const double low = ToneArrowThreshold(labMin_->y(), range.dataMin, range.dataMax, barHeight, labMin_->height());
    const double high = ToneArrowThreshold(labMax_->y(), range.dataMin, range.dataMax, barHeight, labMax_->height());
    document->SetVisualization(document->VisualMode(), static_cast<float>(low), static_cast<float>(high));
    toneBlock_ = true;
    document->UpdateAllViews();
    toneBlock_ = false;
}

void TMainForm::TonePanelMouseDown(int x, int y) {
    TVelmoDocument* document = ActiveImageDocument();
    if (document == nullptr) return;
    double low = document->VisualLow();
    double high = document->VisualHigh();
    const double step = ToneClickStep(low, high);
    // The left half moves the high level, the right half the low one; above its arrow raises it.
    const bool highSide = x < tonePanel_->width() / 2;
    double& level = highSide ? high : low;
    const TQArrow* levelArrow = highSide ? labMax_ : labMin_;
    level += y < levelArrow->y() ? step : -step;
    document->SetVisualization(document->VisualMode(), static_cast<float>(low), static_cast<float>(high));
    document->UpdateAllViews();
}
