// The gestures of mask mode and of annotations.
#include "views/MouseTools.h"

#include "core/LibNumeric.h"
#include "core/uVelmorix.h"
#include "views/Annotation.h"
#include "views/ImaPanel.h"
#include "views/VelmoDocument.h"

#include <QApplication>
#include <QPointer>

#include <cmath>

namespace {
// The last press of a fill or brush gesture and the panel it was on: a double click spans two
// gestures of one window. A press in another window, or a panel that is gone, starts afresh.
struct TPanelPress {
    // Becomes null when the panel is destroyed, so a new panel at the same address is not mistaken
    // for the old one.
    QPointer<TImaPanel> Panel;
    TPressMemory Memory;
};

bool IsDoubleClickPress(TImaPanel* panel, int x, int y) {
    static TPanelPress last;
    // The reset must come before Press, so that a press on another panel is not paired with this
    // one. Fill and brush share this memory.
    if (last.Panel.data() != panel) last = {panel, {}};
    return last.Memory.Press(TimerMs(), {x, y}, QApplication::doubleClickInterval());
}

bool MaskShadingOn() { return Options().Run.MaskShading != 0; }
} // namespace

// Path

void TDraggerPath::Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) {
    TDraggerRect::Start(panel, document, shift, x, y);
    points_ = TPathPoints({x, y});
    finished_ = false;
    dragCounter_ = 0;
    // Lies one second in the past so that the first press cannot count as a double click. With
    // Start at 5000 ms the limit is 4000; a press at 5000 fails the test and, with an interval of
    // 400, moves the limit to 5400.
    doubleClickLimit_ = TimerMs() - 1000;
}

void TDraggerPath::MouseDown(int x, int y, uint32_t shift) {
    TDragger::MouseDown(x, y, shift);
    buttonDown_ = true;
    panel_->PaintBox()->grabMouse();
    const double now = TimerMs();
    // A double click counts only on the first point while it is still the only one; later quick
    // clicks just go on with the polygon.
    if (points_.Count() == 1 && points_.First() == TDragPoint{x, y} && now < doubleClickLimit_) {
        // Only marks the end. The next MouseUp sees the flag and does the clearing.
        finished_ = true;
        doubleClicked_ = true;
    }
    doubleClickLimit_ = now + QApplication::doubleClickInterval();
}

void TDraggerPath::MouseMove(int x, int y, uint32_t shift) {
    TDraggerLine::MouseMove(x, y, shift);
    // The line's move stored the position after any snapping; the distance test below needs that
    // of the mouse itself.
    lastScreen_ = ScreenOf(x, y);
    if (!buttonDown_ || finished_) return;
    if (std::hypot(lastScreen_.X - pressPoint_.X, lastScreen_.Y - pressPoint_.Y) < 4) return;
    // Fixes a corner during a drag by acting out a release and a new press. The order matters:
    // MouseUp adds the point and clears buttonDown_, then MouseDown sets it again and restarts the
    // 4-pixel distance from here.
    MouseUp(x, y, Qt::NoButton, 0);
    MouseDown(x, y, 0);
    // Stops the end of a drag from closing the polygon. The real release finds 2 and lowers it to
    // 1, a following click lowers it to 0, and only the click after that can finish on the last
    // point.
    dragCounter_ = 2;
}

void TDraggerPath::MouseUp(int x, int y, Qt::MouseButton button, uint32_t) {
    buttonDown_ = false;
    if (document_) document_->SetSelectionKind(skNone);
    // The next rubber band starts from this corner.
    startPoint_ = {x, y};
    const bool onLastPoint = points_.Last() == TDragPoint{x, y};
    // A click on the last corner closes the polygon once it has more than two points; the right
    // and middle buttons end it at any time. The position of the ending click is not added as a
    // corner.
    if ((points_.Count() > 2 && dragCounter_ < 1 && onLastPoint) || button == Qt::RightButton ||
        button == Qt::MiddleButton)
        finished_ = true;
    if (finished_) {
        // The grab is held across the separate clicks, so that moves between corners keep
        // arriving, and is given up only here.
        panel_->PaintBox()->releaseMouse();
        panel_->SetXorShapes(TXorGroup::Feedback, {});
        panel_->PaintBox()->update();
        if (!document_) return;
        if (doubleClicked_) {
            document_->Image().GetMask().SaveBackup();
            document_->ClearMask();
            // A middle click matches neither branch and so ends the gesture without changing the
            // mask.
            document_->UpdateAllViews();
        } else if (button != Qt::MiddleButton) {
            document_->MaskAddPolygon(points_.Data(), TPathPoints::Capacity, points_.Count());
        }
        UpdateMenus();
        return;
    }
    points_.Add({x, y});
    panel_->PaintBox()->update();
    --dragCounter_;
}

void TDraggerPath::DrawFeedback() {
    std::vector<TPanelShape> shapes{{TPanelShapeKind::Line, startPoint_.X, startPoint_.Y, lastPoint_.X, lastPoint_.Y}};
    // Adds the edge that would close the polygon at the mouse. With a single point it would only
    // repeat the line above.
    if (points_.Count() > 1) {
        const TDragPoint first = points_.First();
        shapes.push_back({TPanelShapeKind::Line, first.X, first.Y, lastPoint_.X, lastPoint_.Y});
    }
    panel_->SetXorShapes(TXorGroup::Feedback, std::move(shapes));
    panel_->PaintBox()->update();
}

// Mask move

void TDraggerMove::Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) {
    TDragger::Start(panel, document, shift, x, y);
    panel->PaintBox()->setCursor(Qt::SizeAllCursor);
}

void TDraggerMove::MouseMove(int x, int y, uint32_t) {
    lastScreen_ = ScreenOf(x, y);
    // Set before the redraw, because the shifted outline is placed by DraggerDelta, which reads
    // it.
    lastPoint_ = {x, y};
    // One repaint shows the outline at its new place.
    DrawFeedback();
    AutoScroll(x, y);
}

void TDraggerMove::DrawFeedback() {
    if (document_) document_->RedrawView();
}

void TDraggerMove::MouseUp(int, int, Qt::MouseButton, uint32_t) {
    panel_->PaintBox()->unsetCursor();
    if (!document_) return;
    const TDragPoint delta = DraggerDelta(*this);
    document_->MoveMask(delta.X, delta.Y);
    // Brings the delta back to zero before the redraw; otherwise the outline of the moved mask
    // would be shifted a second time. A drag from (10, 10) to (15, 12) moves the mask by (5, 2),
    // and afterwards the delta is (0, 0).
    lastPoint_ = startPoint_;
    if (MaskShadingOn())
        document_->UpdateAllViews();
    else
        document_->RedrawView();
}

std::string TDraggerMove::StatusText() const {
    const TDragPoint delta = DraggerDelta(*this);
    return MoveStatusText(delta.X, delta.Y);
}

// Brush

TBitmap* TDraggerBrush::ViewBitmap() const { return document_ ? document_->ViewBitmap() : nullptr; }

void TDraggerBrush::Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) {
    TDragger::Start(panel, document, shift, x, y);
    TBitmap* bitmap = ViewBitmap();
    // Without a 32-bit view bitmap there is nothing to paint into.
    if (!bitmap || bitmap->Format() != TPixelFormat::pf32bit || bitmap->Empty()) return;
    raster_ = std::make_unique<TImg32>();
    raster_->AttachBitmap(*bitmap);
}

void TDraggerBrush::MouseDown(int x, int y, uint32_t shift) {
    TDragger::MouseDown(x, y, shift);
    // Set on the second press of a pair; MouseUp then clears the mask instead of adding the
    // stroke.
    if (IsDoubleClickPress(panel_, x, y)) doubleClicked_ = true;
    lastBrush_ = {x, y};
    // The raster exists only when Start found a document with a usable bitmap, so document_ needs
    // no check of its own after this line.
    if (!raster_) return;
    // Stamping at the press lets a click without any movement leave a mark.
    raster_->BrushStamp(x, y, Options().Run.BrushSize, !Options().Run.BrushSquare);
    document_->RedrawView();
}

void TDraggerBrush::MouseMove(int x, int y, uint32_t) {
    if (!raster_) return;
    // Draws from the previous position to this one, so fast moves leave no gaps between the
    // stamps.
    raster_->BrushStroke(lastBrush_.X, lastBrush_.Y, x, y, Options().Run.BrushSize, !Options().Run.BrushSquare);
    lastBrush_ = {x, y};
    document_->RedrawView();
}

void TDraggerBrush::MouseUp(int, int, Qt::MouseButton, uint32_t) {
    if (!document_) return;
    if (doubleClicked_) {
        document_->ClearMask();
        document_->UpdateAllViews();
    } else if (raster_) {
        document_->MaskAddBitmap(*raster_->Bitmap());
    }
    UpdateMenus();
}

// Fill

void TDraggerFill::MouseDown(int x, int y, uint32_t shift) {
    TDragger::MouseDown(x, y, shift);
    if (IsDoubleClickPress(panel_, x, y)) doubleClicked_ = true;
}

// Only measures the travel, so that MouseUp can tell a click from a drag.
void TDraggerFill::MouseMove(int x, int y, uint32_t) {
    lastScreen_ = ScreenOf(x, y);
    UpdateMoved(lastScreen_);
}

// The first click of a double click has already filled its region; the second release clears the
// mask instead of filling again. A drag of 4 screen pixels or more does neither, and a fill starts
// from the release position.
void TDraggerFill::MouseUp(int x, int y, Qt::MouseButton, uint32_t) {
    if (!document_) return;
    if (doubleClicked_) {
        document_->ClearMask();
        document_->UpdateAllViews();
    } else if (IsClick()) {
        document_->MaskFloodFill(x, y, Options().Misc.FillTolerance);
    }
    UpdateMenus();
}

// Annotation

void TDraggerAnnotate::Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) {
    TDragger::Start(panel, document, shift, x, y);
    // Keeps a copy of the rectangle as it was before the drag, which the moves use as their base.
    if (const TAnnotation* selected = document ? document->Annotations().Selected() : nullptr)
        startRect_ = selected->Rect;
}

void TDraggerAnnotate::MouseDown(int x, int y, uint32_t shift) {
    TDragger::MouseDown(x, y, shift);
    const TAnnotation* selected = document_ ? document_->Annotations().Selected() : nullptr;
    // A corner of 0 means that the whole annotation moves; other values name the corner being
    // dragged.
    corner_ = selected ? AnnotRectNearestCorner(selected->Rect, x, y) : 0;
}

void TDraggerAnnotate::MouseMove(int x, int y, uint32_t) {
    lastScreen_ = ScreenOf(x, y);
    UpdateMoved(lastScreen_);
    TAnnotation* selected = document_ ? document_->Annotations().Selected() : nullptr;
    // Travel under 4 screen pixels changes nothing, so selecting an annotation with a slightly
    // unsteady click does not shift it.
    if (IsClick() || !selected) return;
    if (corner_ != 0)
        document_->Image().ClampPoint(x, y, AnnotRectWidth(startRect_) / 2, AnnotRectHeight(startRect_) / 2);
    else
        document_->Image().ClampPoint(x, y, -1, -1);
    // Applies the whole offset to the starting rectangle, so repeated moves do not add up. From a
    // start at (100, 80), a point at (110, 75) gives an offset of (10, -5) however many moves came
    // before.
    selected->Rect = DraggedAnnotRect(startRect_, corner_, x - startPoint_.X, y - startPoint_.Y);
    document_->SetAnnotationsModified(true);
    document_->UpdateAllViews();
    document_->ShowSelectedAnnotation();
    // Dragging a corner does not scroll the panel.
    if (corner_ == 0) AutoScroll(x, y);
}
