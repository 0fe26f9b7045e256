// Keys and the wheel over the image window: scrolling, zoom, display steps and the selection keys.
#include "views/MainChild.h"

#include "core/uVelmorix.h"
#include "views/ImaPanel.h"
#include "views/MainChildRules.h"
#include "views/VelmoDocument.h"
#include "views/controls/ControlPaint.h"
#include "views/controls/FCBars.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace {
void ClickMainItem(const char* objectName) {
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->ClickMenuItem(objectName);
}
} // namespace

void TMainChild::keyPressEvent(QKeyEvent* event) {
    // Keypad keys get codes of their own, and 0 means a key this window does not know, which goes
    // to the base class.
    const int key = KeyCodeOf(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0);
    if (key == 0) {
        QMdiSubWindow::keyPressEvent(event);
        return;
    }
    FormKeyDown(key, ShiftStateOf(event->modifiers()));
    // Known keys, the arrows among them, end here and never reach the main window.
    event->accept();
}

void TMainChild::keyReleaseEvent(QKeyEvent* event) {
    const int key = KeyCodeOf(event->key(), (event->modifiers() & Qt::KeypadModifier) != 0);
    if (key == 0) {
        QMdiSubWindow::keyReleaseEvent(event);
        return;
    }
    FormKeyUp(key, ShiftStateOf(event->modifiers()));
    event->accept();
}

// The event is accepted with or without a document, so the wheel is not passed on to the parent
// widget.
void TMainChild::wheelEvent(QWheelEvent* event) {
    if (document_) document_->WheelVisualization(event->angleDelta().y(), ShiftStateOf(event->modifiers(), event->buttons()));
    event->accept();
}

// FormKeyDown has checked document_ before this call. True ends the key there, even where nothing
// changed, so Ctrl with + and no rectangle does not zoom; false lets the key go on with Ctrl still
// set, as Ctrl+Decimal needs.
bool TMainChild::HandleCtrlKey(int key) {
    const int width = document_->Width(), height = document_->Height();
    switch (key) {
    case kKeyEnter: ClickMainItem("Grid1"); return true;
    case kKeyNumpad5:
        if (document_->HasRectSelection()) {
            document_->SetSelectionKind(skNone);
            DrawView();
        } else {
            const TRectEx r = CentreSelection(width, height);
            document_->SetSelectionRect(r.Left, r.Right, r.Bottom, r.Top);
        }
        return true;
    case kKeyAdd:
    case kKeySubtract: {
        // Only a shown rectangle changes, and it stays inside the image.
        if (!document_->HasRectSelection()) return true;
        TRectEx r = document_->SelectionRect();
        const bool changed = key == kKeyAdd ? GrowSelection(r, width, height) : ShrinkSelection(r, width, height);
        if (changed) document_->SetSelectionRect(r.Left, r.Right, r.Bottom, r.Top);
        return true;
    }
    default: return false;
    }
}

// MoveClick takes the opposite sense of forward. With Shift the small change is replaced for one
// click by a step computed from the box size and Ctrl, then put back so that plain clicks keep
// their step.
void TMainChild::StepBar(TFastBar* bar, bool forward, uint32_t shift, int boxSize) {
    if (!(shift & ssShift)) {
        bar->MoveClick(!forward);
        return;
    }
    const int step = bar->SmallChange();
    bar->SetSmallChange(ShiftedBarStep(boxSize, (shift & ssCtrl) != 0));
    bar->MoveClick(!forward);
    bar->SetSmallChange(step);
}

// Ctrl keys come first, then the scroll bars, the zoom view and the single-key commands. The later
// stages do not exclude each other, so an arrow can move a bar and also reach the zoom view.
void TMainChild::FormKeyDown(int key, uint32_t shift) {
    if (!document_) return;
    if (key == kKeyMenu) {
        PopupMenuAt(widget()->mapToGlobal(QPoint(200, 50)));
        return;
    }
    if ((shift & ssCtrl) && HandleCtrlKey(key)) return;
    const TImaPanelGeometry& geometry = imPanel_->Geometry();
    if (geometry.VBar().Visible) {
        // Keypad 2 and 8 become Down and Up with Shift, so they scroll by the step computed from
        // the box. key and shift stay changed below, so the zoom view gets the arrow too.
        if (key == kKeyNumpad2 || key == kKeyNumpad8) {
            key = key == kKeyNumpad2 ? kKeyDown : kKeyUp;
            shift |= ssShift;
        }
        if (key == kKeyDown || key == kKeyUp)
            StepBar(imPanel_->VBar(), key == kKeyDown, shift, geometry.PaintBox().Height());
    }
    if (geometry.HBar().Visible) {
        if (key == kKeyNumpad4 || key == kKeyNumpad6) {
            key = key == kKeyNumpad4 ? kKeyLeft : kKeyRight;
            shift |= ssShift;
        }
        if (key == kKeyLeft || key == kKeyRight)
            StepBar(imPanel_->HBar(), key == kKeyRight, shift, geometry.PaintBox().Width());
    }
    if (TZoomView* zoom = document_->ZoomView())
        if (key == kKeyEnter || key == kKeyEnd || (key >= kKeyLeft && key <= kKeyDown) || key == kKeyB)
            zoom->FormKeyDown(key, shift);
    switch (key) {
    case kKeyPageUp:
    case kKeyPageDown: document_->StepVisualization(key, shift); break;
    // Direct call, so the ZoomFitToImage option that guards FitToImageIn does not count here.
    case kKeyMultiply: FitToImage(); break;
    case kKeyAdd: ClickMainItem("ZoomPlus"); break;
    case kKeySubtract: ClickMainItem("ZoomMinus"); break;
    // Reached with Ctrl because HandleCtrlKey returns false for this key; without Ctrl nothing
    // happens here.
    case kKeyDecimal:
        if (shift & ssCtrl) {
            Options().Run.AltStarSearch = !Options().Run.AltStarSearch;
            ControlBeep();
            DrawView();
        }
        break;
    default: break;
    }
}

void TMainChild::FormKeyUp(int key, uint32_t shift) {
    if (key == kKeyF9 && (shift & ssShift) && (shift & ssCtrl)) ClickMainItem("NightView1");
}
