/*
 * Provides the shared base of the mouse gestures and the pan, zoom, rectangle and line kinds.
 * Start records the panel, document, zoom and scroll position, and the later handlers work from
 * those fixed values. Rectangle and line drags keep their end points in image pixels and show them
 * as a feedback shape until the release turns them into a selection. Pan and zoom read the cursor
 * on the paint box instead, because the image moves under the mouse while they run. The largest
 * distance travelled from the press point separates a click from a drag.
 */
#include "views/MouseTools.h"

#include "core/uVelmorix.h"
#include "views/DocumentServices.h"
#include "views/DocumentViews.h"
#include "views/ImaPanel.h"
#include "views/VelmoDocument.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

namespace {
TDocumentRegistry* Registry() { return DocumentServices().Documents; }

void SetBoxCursor(TImaPanel* panel, Qt::CursorShape shape) { panel->PaintBox()->setCursor(shape); }

} // namespace

// Base

void TDragger::AutoScroll(int x, int y) {
    // The scroll decision depends on where the point lies on the paint box, so the image position
    // is converted first. Nothing scrolls here: the result is only stored for ScrollKeyH,
    // ScrollKeyV and ScrollShift to return.
    const TDragPoint s = ScreenOf(x, y);
    const TImaPanelGeometry& g = panel_->Geometry();
    const TAutoScroll a = AutoScrollFor(s.X, s.Y, g.PaintBox().Width(), g.PaintBox().Height(), g.HBar().Visible,
                                        g.VBar().Visible);
    scrollKeyH_ = a.KeyH;
    scrollKeyV_ = a.KeyV;
    scrollShift_ = a.Shift;
}

// Mixes two coordinate systems: startPoint_ and lastPoint_ are image pixels, while pressPoint_ and
// lastScreen_ are screen pixels. It does not call MouseDown, and clears what an earlier use of the
// object left in the distance, scroll keys and double-click flag.
void TDragger::Start(TImaPanel* panel, TVelmoDocument* document, uint32_t, int x, int y) {
    moved_ = 0;
    scrollKeyH_ = scrollKeyV_ = scrollShift_ = 0;
    doubleClicked_ = false;
    panel_ = panel;
    document_ = document;
    startZoom_ = panel->GetZoom();
    pressPoint_ = ScreenOf(x, y);
    startPoint_ = lastPoint_ = {x, y};
    startScroll_ = {panel->ScrollX(), panel->ScrollY()};
    lastScreen_ = pressPoint_;
}

// Moves only the point that distances are measured from; startPoint_ stays where Start put it.
void TDragger::MouseDown(int x, int y, uint32_t) { pressPoint_ = ScreenOf(x, y); }

void TDragger::MouseUp(int, int, Qt::MouseButton, uint32_t) {}

TDragPoint TDragger::ScreenOf(int x, int y) const {
    const TPanelPoint p = panel_->ImageToScreen(x, y);
    return {p.X, p.Y};
}

// Asks for the cursor's present position, so the result does not depend on image coordinates,
// which change meaning as soon as the panel scrolls or zooms.
TDragPoint TDragger::MouseOnBox() const {
    const QPoint p = panel_->PaintBox()->mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
}

// Keeps the largest distance rather than the current one, so a drag that returns to its start does
// not become a click. Moving 3 right and 4 down gives 5, which is over the limit of 4 in IsClick,
// and moving back leaves it at 5.
void TDragger::UpdateMoved(TDragPoint screen) {
    moved_ = std::max(moved_, static_cast<float>(std::hypot(screen.X - pressPoint_.X, screen.Y - pressPoint_.Y)));
}

void TDragger::UpdateMenus() {
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateDocumentMenus(document_);
}

TDragPoint DraggerDelta(const TDragger& dragger) {
    return {dragger.LastPoint().X - dragger.StartPoint().X, dragger.LastPoint().Y - dragger.StartPoint().Y};
}

// Pan: the image follows the mouse, twice as fast at 1:1.

void TDraggerPan::Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) {
    TDragger::Start(panel, document, shift, x, y);
    SetBoxCursor(panel, Qt::BlankCursor);
    // The grab keeps moves coming when the mouse leaves the paint box. MouseUp has to follow, as
    // it releases the grab and restores the cursor.
    panel->PaintBox()->grabMouse();
}

void TDraggerPan::MouseDown(int x, int y, uint32_t shift) {
    TDragger::MouseDown(x, y, shift);
    // the pan follows the mouse itself, not the image pixel under it
    pressPoint_ = MouseOnBox();
    // A panel without a document, or a program without a registry, still pans by itself; only the
    // linked scrolling is skipped.
    if ((shift & ssCtrl) && document_ && Registry()) Registry()->SyncScroll(*document_);
}

void TDraggerPan::MouseMove(int, int, uint32_t shift) {
    lastScreen_ = MouseOnBox();
    UpdateMoved(lastScreen_);
    // The target comes from the scroll position at Start and the whole travel since the press, not
    // from the previous move, so no error builds up during a long pan.
    const TDragPoint to = PanScrollPosition(startScroll_, pressPoint_, lastScreen_, panel_->ZoomScale48());
    panel_->ScrollTo(to.X, to.Y, false, true);
    if ((shift & ssCtrl) && document_ && Registry()) Registry()->PanAll(to.X, to.Y, (shift & ssShift) != 0, *document_);
}

void TDraggerPan::MouseUp(int, int, Qt::MouseButton, uint32_t) {
    panel_->PaintBox()->releaseMouse();
    panel_->PaintBox()->unsetCursor();
    lastScreen_ = MouseOnBox();
}

// Zoom: one level per 24 pixels of vertical mouse travel, upwards zooms in.

void TDraggerZoom::Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) {
    TDragger::Start(panel, document, shift, x, y);
    panel->PaintBox()->grabMouse();
    // Replaces the press point that the base class derived from the image pixel, since moves are
    // compared with positions taken from MouseOnBox.
    pressPoint_ = lastScreen_ = MouseOnBox();
    lastZoomY_ = pressPoint_.Y;
}

void TDraggerZoom::MouseDown(int, int, uint32_t) { pressPoint_ = MouseOnBox(); }

void TDraggerZoom::MouseMove(int, int, uint32_t shift) {
    lastScreen_ = MouseOnBox();
    UpdateMoved(lastScreen_);
    const int level = DragZoomLevel(startZoom_, pressPoint_.Y, lastScreen_.Y);
    // A new level is applied only at 5 or more pixels from the place of the last change, so a
    // jittering hand does not flip between two levels. After a change at Y 100, Y 96 does nothing
    // and Y 95 may zoom.
    if (level == panel_->GetZoom() || std::abs(lastScreen_.Y - lastZoomY_) < 5) return;
    if (document_) {
        document_->SetZoom(level);
        // The last argument is true without Shift, the opposite of the Shift flag that the pan
        // gives to PanAll.
        if ((shift & ssCtrl) && Registry()) Registry()->ZoomAll(level, *document_, (shift & ssShift) == 0);
    } else {
        panel_->SetZoom(level);
    }
    lastZoomY_ = lastScreen_.Y;
    // Start leaves the cursor alone, so it disappears only once a zoom step has been applied.
    SetBoxCursor(panel_, Qt::BlankCursor);
}

void TDraggerZoom::MouseUp(int, int, Qt::MouseButton, uint32_t) {
    panel_->PaintBox()->releaseMouse();
    panel_->PaintBox()->unsetCursor();
}

// Rectangle: a selection, or a mask shape in mask mode.

void TDraggerRect::Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) {
    TDragger::Start(panel, document, shift, x, y);
    // A virtual call: line and path gestures pass through here too and show their own shape from
    // the start.
    DrawFeedback();
}

void TDraggerRect::MouseMove(int x, int y, uint32_t shift) {
    TDragPoint p{x, y};
    // Constraining comes first, so the distance, the feedback and the final selection all use the
    // squared point and not the raw mouse position.
    if (shift & ssCtrl) p = SquareToStart(startPoint_, p);
    lastScreen_ = ScreenOf(p.X, p.Y);
    UpdateMoved(lastScreen_);
    // Must be set before DrawFeedback, which takes the moving end of the shape from it.
    lastPoint_ = p;
    DrawFeedback();
    AutoScroll(p.X, p.Y);
}

void TDraggerRect::SetFeedback(TPanelShapeKind kind) {
    // Replaces the whole feedback group, so the band of the previous move goes away with the same
    // call.
    panel_->SetXorShapes(TXorGroup::Feedback, {{kind, startPoint_.X, startPoint_.Y, lastPoint_.X, lastPoint_.Y}});
    panel_->PaintBox()->update();
}

void TDraggerRect::DrawFeedback() {
    const bool ellipse = Options().IsMaskMode() && Options().Run.MaskTool == 1;
    SetFeedback(ellipse ? TPanelShapeKind::Ellipse : TPanelShapeKind::Frame);
}

// The band is removed even without a document. A click then drops the selection and, in mask mode,
// the mask as well; a drag selects, unless marked points outside mask mode make it remove those
// instead.
void TDraggerRect::MouseUp(int, int, Qt::MouseButton, uint32_t) {
    panel_->SetXorShapes(TXorGroup::Feedback, {});
    panel_->PaintBox()->update();
    if (!document_) return;
    document_->SetSelectionKind(skNone);
    const bool maskMode = Options().IsMaskMode();
    if (IsClick()) {
        if (maskMode) {
            TQMask& mask = document_->Image().GetMask();
            // The backup has to be taken before ClearMask, while the mask still holds its content.
            mask.SaveBackup();
            if (mask.IsAllocated()) {
                document_->ClearMask();
                if (Options().Run.MaskShading != 0) document_->UpdateAllViews();
            }
        }
    } else if (!maskMode && document_->HasPoints()) {
        RemovePointsInsteadOfSelecting();
        return;
    } else {
        // Mask-mode drags end here as well. Both x values come before both y values, in drag
        // order, so after a drag to the left the first x is the larger one.
        document_->SetSelectionRect(startPoint_.X, lastPoint_.X, startPoint_.Y, lastPoint_.Y);
    }
    UpdateMenus();
}

void TDraggerRect::RemovePointsInsteadOfSelecting() {
    document_->ClearPoints();
    // The status line still shows the frame of the drag: it must not claim a selection that is not there.
    document_->ShowSelectionStatus();
    document_->RedrawView();
}

std::string TDraggerRect::StatusText() const {
    return IsClick() ? std::string() : RectangleStatusText(startPoint_, lastPoint_);
}

// Line: the free profile.

void TDraggerLine::MouseMove(int x, int y, uint32_t shift) {
    bool ctrl = (shift & ssCtrl) != 0;
    const TDragPoint p = SnapLineToAxis(startPoint_, {x, y}, ctrl);
    // The rectangle's move squares the point when it sees Ctrl, so that bit is removed whenever
    // ctrl is false after the snap; otherwise a free line would be forced to a diagonal.
    TDraggerRect::MouseMove(p.X, p.Y, ctrl ? shift : shift & ~ssCtrl);
}

void TDraggerLine::DrawFeedback() { SetFeedback(TPanelShapeKind::Line); }

void TDraggerLine::MouseUp(int, int, Qt::MouseButton, uint32_t) {
    panel_->SetXorShapes(TXorGroup::Feedback, {});
    panel_->PaintBox()->update();
    if (!document_) return;
    document_->SetSelectionKind(skNone);
    // The selection kind was reset just above, so a click leaves the document without a selection.
    if (IsClick()) return;
    if (document_->HasPoints()) {
        RemovePointsInsteadOfSelecting();
        return;
    }
    document_->SetSelectionLine({startPoint_.X, startPoint_.Y}, {lastPoint_.X, lastPoint_.Y});
}

std::string TDraggerLine::StatusText() const {
    return IsClick() ? std::string() : LineStatusText(startPoint_, lastPoint_);
}

// The new gesture has no panel yet. Start must run before the other handlers, which use panel_
// without checking it.
std::unique_ptr<TDragger> CreateDragger(int kind) {
    switch (kind) {
    case dkPan: return std::make_unique<TDraggerPan>();
    case dkZoom: return std::make_unique<TDraggerZoom>();
    case dkRect: return std::make_unique<TDraggerRect>();
    case dkLine: return std::make_unique<TDraggerLine>();
    case dkPath: return std::make_unique<TDraggerPath>();
    case dkMove: return std::make_unique<TDraggerMove>();
    case dkBrush: return std::make_unique<TDraggerBrush>();
    case dkFill: return std::make_unique<TDraggerFill>();
    case dkAnnotate: return std::make_unique<TDraggerAnnotate>();
    default: return nullptr;
    }
}
