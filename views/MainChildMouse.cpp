// The mouse over the image: gestures of the mouse tools, clicks that mark points and stars,
// the cursor and the brush marker, and the timers of automatic scrolling and the mask outline.
#include "views/MainChild.h"

#include "core/LibNumeric.h"
#include "core/uVelmorix.h"
#include "views/FormHisto.h"
#include "views/ImaPanel.h"
#include "views/MainChildMenu.h"
#include "views/MainChildRules.h"
#include "views/MainChildStatus.h"
#include "views/MaskOutline.h"
#include "views/MouseTools.h"
#include "views/VelmoDocument.h"

#include <QCursor>
#include <QTimer>

namespace {
// The result can be null, so both users in the mouse handlers test it before calling through it.
TMainWindowHooks* MainWindow() { return DocumentServices().MainWindow; }

bool MaskToolIs(int tool) { return Options().IsMaskMode() && Options().Run.MaskTool == tool; }
} // namespace

// While a gesture runs, further presses go to its dragger, so one gesture can span several clicks.
// Otherwise the button and the active mode choose the kind of a new one. Start comes before the
// first MouseDown because it hands the dragger its panel and document. The early returns after
// that point leave dragger_ empty, and the matching release then does nothing.
void TMainChild::PBoxMouseDown(Qt::MouseButton button, uint32_t shift, int x, int y) {
    if (!document_) return;
    if (dragger_) {
        dragger_->MouseDown(x, y, shift);
        return;
    }
    const TQZOptions& options = Options();
    int kind = dkPan;
    if (button == Qt::MiddleButton) {
        kind = dkZoom;
    } else if (button == Qt::LeftButton) {
        // A left press while a rectangle or line selection exists is used up by clearing it; the
        // next press starts a gesture.
        if (document_->HasRectSelection() || document_->HasLineSelection()) {
            document_->SetSelectionKind(skNone);
            DrawView();
            return;
        }
        kind = dkRect;
        if (options.IsFreeProfileMode()) {
            kind = dkLine;
        } else if (options.IsAnnotateMode()) {
            TAnnotationList& annotations = document_->Annotations();
            annotations.SelectAt(x, y);
            document_->UpdateAllViews();
            document_->ShowSelectedAnnotation();
            if (!annotations.Selected()) return;
            kind = dkAnnotate;
        } else if (options.IsMaskMode()) {
            switch (options.Run.MaskTool) {
            case 4:
                // The move tool has to grab a masked pixel; on an unmasked one no gesture starts.
                if (document_->Image().GetMask().GetValueSafe(x, y) == 0) return;
                kind = dkMove;
                break;
            case 2: kind = dkPath; break;
            case 3: kind = dkFill; break;
            case 5: kind = dkBrush; break;
            default: break;
            }
        }
        // Left-button gestures alone get the scroll timer; panning and zooming run without it.
        timerScroll_->start();
    } else if (button != Qt::RightButton) {
        return;
    }
    dragger_ = CreateDragger(kind);
    dragger_->Start(imPanel_, document_, shift, x, y);
    dragger_->MouseDown(x, y, shift);
}

// With a gesture running, the dragger gets the raw coordinates and the hover work is skipped.
// Otherwise the clamped pixel becomes currCoord_ and feeds the star list, the cursor, the status
// texts and the linked windows.
void TMainChild::PBoxMouseMove(uint32_t shift, int x, int y) {
    if (!document_) return;
    if (dragger_) {
        dragger_->MouseMove(x, y, shift);
        if (MaskToolIs(5)) DrawBrushMarker(x, y);
        if (TMainWindowHooks* main = MainWindow()) main->ShowStatusMessage(dragger_->StatusText(), 1, false);
        WriteXYToPanels(*document_, x, y, false, true);
        return;
    }
    int cx = x, cy = y;
    document_->Image().ClampPoint(cx, cy, 0, 0);
    currCoord_ = {cx, cy};
    if (TStarsView* list = document_->StarsView()) list->SelectStarAt(cx, cy);
    TPointI star;
    const bool found = document_->SnapToStar(cx, cy, true, star);
    // starCoord_ keeps the last star found after the pointer has left it; ClickAt measures its
    // distance from that point.
    if (found) starCoord_ = star;
    const bool starFlag = found && !Options().IsAnnotateMode();
    SetPointerCursor(cx, cy, starFlag);
    WriteXYToPanels(*document_, cx, cy, starFlag, false);
    if (T3dView* view3d = document_->View3d(); view3d && !popupChild_->LockZoom()) view3d->SetCentre(cx, cy);
    TZoomView* zoom = document_->ZoomView();
    // The counter drops only while the zoom is not locked. After ClickAt sets it to 3, three moves
    // give 2, 1 and 0 and leave the zoom where it is; the fourth gives -1 and centres it. Writing
    // -1 back keeps the counter from running ever lower.
    if (zoom && !popupChild_->LockZoom() && --zoom->FollowCounter() < 0) {
        zoom->FollowCounter() = -1;
        zoom->SetCenter(cx, cy);
    }
    if (TFormHisto* stretch = HistogramStretchDialog()) stretch->MarkValue(document_->Image().GetLuminance(cx, cy));
}

void TMainChild::SetPointerCursor(int x, int y, bool starFlag) {
    QWidget* box = imPanel_->PaintBox();
    const TQZOptions& options = Options();
    if (!options.IsMaskMode()) {
        box->setCursor(ImageCursor(starFlag ? 6 : 5));
        BrushMarkerOff();
        return;
    }
    const int tool = options.Run.MaskTool;
    // The same mask test as in PBoxMouseDown, so this cursor shows where the move tool can pick up
    // the mask.
    if (tool == 4 && document_->Image().GetMask().GetValueSafe(x, y) != 0) {
        box->setCursor(Qt::SizeAllCursor);
    } else {
        const int cursor = MaskToolCursor(tool);
        // Code 0 is the brush: the pointer is hidden and the marker drawn below stands in for it.
        box->setCursor(cursor == 0 ? QCursor(Qt::BlankCursor) : ImageCursor(cursor));
    }
    if (tool == 5) {
        BrushMarkerOn();
        DrawBrushMarker(x, y);
    } else {
        BrushMarkerOff();
    }
}

void TMainChild::PBoxMouseUp(Qt::MouseButton button, uint32_t shift, int x, int y) {
    if (!dragger_) return;
    dragger_->MouseUp(x, y, button, shift);
    // An unfinished gesture keeps its dragger and its scroll timer and goes on receiving mouse
    // events.
    if (!dragger_->IsFinished()) return;
    timerScroll_->stop();
    const bool click = dragger_->IsClick();
    if (click && dynamic_cast<const TDraggerPan*>(dragger_.get())) PopupMenuAt(QCursor::pos());
    // Line and path gestures are rectangle gestures too.
    const bool selects = dynamic_cast<const TDraggerRect*>(dragger_.get()) != nullptr;
    // The reset destroys the dragger, so its click state and type are read beforehand. ClickAt and
    // DrawView then run with no gesture active.
    dragger_.reset();
    if (!selects) return;
    if (click)
        ClickAt(x, y, shift);
    else if (document_->HasLineSelection())
        if (TMainWindowHooks* main = MainWindow()) main->ClickMenuItem("ProfileFree1");
    DrawView();
}

void TMainChild::ClickAt(int x, int y, uint32_t shift) {
    document_->Image().ClampPoint(x, y, 0, 0);
    const bool maskMode = Options().IsMaskMode();
    bool near = IntDistance(x, y, starCoord_.x, starCoord_.y) < 3 && !maskMode;
    // Ctrl swaps the star and point meanings and takes the clicked pixel as the star position.
    // With starCoord_ at (50, 50), Ctrl and a click at (80, 80) put a star there, while Ctrl and a
    // click at (51, 50) go on to the points. In mask mode near starts out false, so a star needs
    // Ctrl.
    if (shift & ssCtrl) {
        starCoord_ = {x, y};
        near = !near;
    }
    if (near) {
        if (document_->Stars().DeleteNear(starCoord_.x, starCoord_.y)) {
            if (TStarsView* list = document_->StarsView()) list->RefreshGrid();
        } else {
            document_->AddStar(starCoord_.x, starCoord_.y);
            // The zoom stays on the new star for the next three mouse moves.
            TZoomView* zoom = document_->ZoomView();
            if (zoom && !popupChild_->LockZoom()) {
                zoom->SetCenter(starCoord_.x, starCoord_.y);
                zoom->FollowCounter() = 3;
            }
        }
        starCoord_.x = -1;
        return;
    }
    // Deletion is tried first, so clicking a marked point removes it, in mask mode too, where a
    // plain click adds none.
    if (document_->DeletePointAt(x, y)) return;
    if (shift & ssShift) {
        document_->Points().CopyFromGlobal();
        document_->SetSelectionKind(skNone);
    } else if (!maskMode) {
        document_->AddPoint(x, y);
    }
}

// Scrolls during a gesture by sending the dragger's arrow keys through the keyboard handler. Both
// keys are read up front, and dragger_ is tested again because handling the first key may end the
// gesture.
void TMainChild::TimerScrollTimer() {
    if (!dragger_) return;
    const uint16_t keyH = dragger_->ScrollKeyH(), keyV = dragger_->ScrollKeyV();
    const uint32_t shift = dragger_->ScrollShift();
    if (keyH == kKeyLeft || keyH == kKeyRight) FormKeyDown(keyH, shift);
    if (dragger_ && (keyV == kKeyUp || keyV == kKeyDown)) FormKeyDown(keyV, shift);
}

// Each tick shifts the dashes of the mask outline by one step. The outline rests while the mask is
// being dragged, and the timer stops itself once the image has no mask, so it must be started
// again for a new one.
void TMainChild::TimerMaskTimer() {
    if (!document_ || document_->ImageView() != this || !isVisible() || !IsActiveWindow()) return;
    if (dynamic_cast<const TDraggerMove*>(dragger_.get())) return;
    if (!document_->Image().IsMasked()) {
        timerMask_->stop();
        return;
    }
    if (maskEdgeTracer_) ++maskEdgeTracer_->Phase;
    DrawView();
}
