// What the user picked on an image: the rectangle or line selection and, in mask mode, the mask
// edits, each combined with the selection before it by the options' combine mode.
#include "views/VelmoDocument.h"

#include "core/LibNumText.h"
#include "core/uVelmorix.h"

#include <algorithm>

namespace {
enum : uint8_t { cmReplace = 0, cmAdd = 1, cmSubtract = 2, cmIntersect = 3 };
constexpr uint16_t kSelected = 65535;
constexpr uint16_t kCandidate = 32768;

bool InMaskMode() { return Options().IsMaskMode(); }
uint8_t CombineMode() { return Options().Run.MaskCombineMode; }
uint16_t ShapeValue() { return CombineMode() == cmSubtract ? 0 : kSelected; }

std::string PointText(int x, int y) { return "[" + FormatInt(x) + "," + FormatInt(y) + "]"; }
} // namespace

void TVelmoDocument::SetSelectionKind(uint8_t kind) {
    selectionKind_ = kind;
    if (!InMaskMode()) return;
    // In mask mode no selection survives: a rectangle becomes a mask shape at once.
    selectionKind_ = skNone;
    if (kind != skRectangle) return;
    TQMask& mask = image_->GetMask();
    const bool hadSelection = mask.IsAllocated();
    if (hadSelection) mask.SaveBackup();
    mask.Allocate();
    const uint8_t mode = CombineMode();
    if (mode == cmReplace || mode == cmIntersect) mask.Fill(0);
    const TRectEx& r = selectionRect_;
    mask.FillShape(r.Left, r.Bottom, r.Right, r.Top, ShapeValue(), Options().Run.MaskTool == 1);
    // Only a backup taken now is the previous selection of this mask.
    if (mode == cmIntersect && hadSelection) mask.CombineIntersect(MaskBackup());
    FinishMaskEdit();
}

void TVelmoDocument::SetSelectionRect(int x1, int x2, int y1, int y2) {
    if (x1 == x2 && y1 == y2) return;
    const bool maskMode = InMaskMode();
    if (!maskMode) {
        ClearPoints();
        image_->ClampPoint(x1, y1, 0, 0);
        image_->ClampPoint(x2, y2, 0, 0);
    }
    selectionRect_ = RectExInit(x1, x2, y1, y2);
    RectExNormalize(selectionRect_);
    if (!maskMode) {
        TOptionsRunState& run = Options().Run;
        run.LastSelection = {x1, y2, x2, y1};
        run.RefPoint1 = {x1, y1};
        run.RefPoint2 = {x2, y2};
    }
    SetSelectionKind(skRectangle);
    ShowSelectionStatus();
    RedrawView();
}

void TVelmoDocument::SetSelectionLine(TPointI start, TPointI end) {
    if (start.x == end.x && start.y == end.y) return;
    ClearPoints();
    SetSelectionKind(skLine);
    selectionLine_ = RectExFromPoints(start, end);
    Options().Run.LastLine = {start.x, start.y, end.x, end.y};
    ShowSelectionStatus();
    RedrawView();
}

void TVelmoDocument::ReapplySelection() {
    if (selectionKind_ != skRectangle && selectionKind_ != skLine) return;
    SetSelectionKind(selectionKind_ == skRectangle ? skRectangle : skNone);
    RedrawView();
}

void TVelmoDocument::ShowSelectionStatus() {
    if (mainForm_) mainForm_->ShowStatusMessage(SelectionStatusText(), 1, false);
}

std::string TVelmoDocument::SelectionStatusText() const {
    if (HasLineSelection()) {
        const TRectEx& l = selectionLine_;
        return WordLine() + ":   " + PadLeft(FormatFixed(RectExLength(l), 1), 3) + "  " + PointText(l.Left, l.Top) +
               " " + PointText(l.Right, l.Bottom);
    }
    if (HasRectSelection()) {
        const TRectEx& r = selectionRect_;
        return WordRectangle() + ":  " + FormatInt(r.Right - r.Left + 1) + "x" + FormatInt(r.Top - r.Bottom + 1) +
               "  " + PointText(r.Left, r.Bottom) + " " + PointText(r.Right, r.Top);
    }
    int x = 0, y = 0;
    if (points_.Count() == 1 && GetMarkPixel(0, x, y))
        return WordPoint() + ":  X = " + FormatInt(x) + "  Y = " + FormatInt(y) + "    ";
    return {};
}

void TVelmoDocument::ImageBounds(int& x1, int& x2, int& y1, int& y2) const {
    x1 = 0;
    x2 = Width() - 1;
    y1 = 0;
    y2 = Height() - 1;
}

bool TVelmoDocument::SelectionBounds(int& x1, int& x2, int& y1, int& y2) const {
    if (!HasRectSelection()) {
        ImageBounds(x1, x2, y1, y2);
        return false;
    }
    x1 = selectionRect_.Left;
    x2 = selectionRect_.Right;
    y1 = selectionRect_.Bottom;
    y2 = selectionRect_.Top;
    return true;
}

bool TVelmoDocument::SelectionOrMaskBounds(int& x1, int& x2, int& y1, int& y2) const {
    if (SelectionBounds(x1, x2, y1, y2)) return true;
    if (!image_->IsMasked()) return false;
    TQMask& mask = image_->GetMask();
    mask.EnsureBounds();
    const TMaskBounds bounds = mask.Bounds();
    x1 = bounds.Left;
    x2 = bounds.Right;
    y1 = bounds.Bottom;
    y2 = bounds.Top;
    return true;
}

void TVelmoDocument::LineBounds(int& x1, int& x2, int& y1, int& y2) const {
    if (!HasLineSelection()) {
        ImageBounds(x1, x2, y1, y2);
        return;
    }
    x1 = selectionLine_.Left;
    x2 = selectionLine_.Right;
    y1 = selectionLine_.Top;
    y2 = selectionLine_.Bottom;
}

// Mask edits

TQMask& TVelmoDocument::BeginMaskEdit() {
    TQMask& mask = image_->GetMask();
    mask.Allocate();
    mask.SaveBackup();
    return mask;
}

void TVelmoDocument::FinishMaskEdit() {
    TQMask& mask = image_->GetMask();
    mask.UpdateBounds();
    mask.SetModified();
    UpdateAllViews();
}

void TVelmoDocument::MaskAddPolygon(const TMaskPoint* points, int capacity, int count) {
    count = std::min(count, capacity);
    if (!points || count <= 0) return;
    TQMask& mask = BeginMaskEdit();
    const uint8_t mode = CombineMode();
    if (mode == cmReplace || mode == cmIntersect) mask.Fill(0);
    mask.FillPolygon(points, count, ShapeValue());
    if (mode == cmIntersect) mask.CombineIntersect(MaskBackup());
    FinishMaskEdit();
}

void TVelmoDocument::MaskAddBitmap(const TBitmap& viewBitmap) {
    TQMask& mask = BeginMaskEdit();
    const uint8_t mode = CombineMode();
    if (mode == cmReplace || mode == cmIntersect) mask.Fill(0);
    mask.SetFromMarks(viewBitmap, ShapeValue());
    if (mode == cmIntersect) mask.CombineIntersect(MaskBackup());
    FinishMaskEdit();
}

void TVelmoDocument::MaskFloodFill(int x, int y, float tolerance) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    TQMask& mask = BeginMaskEdit();
    const TQImage& image = *image_;
    if (image.IsColor()) {
        const TBWImage &green = image.Plane1(), &red = image.RedPlane(), &blue = image.BluePlane();
        mask.SelectRangeRGB(green, red, blue, green.GetPixel(x, y), red.GetPixel(x, y), blue.GetPixel(x, y),
                            tolerance, kCandidate);
    } else {
        mask.SelectRange(image.Plane1(), kCandidate, image.Plane1().GetPixel(x, y), tolerance);
    }
    mask.FloodFill(x, y, kSelected);
    mask.ReplaceValue(kCandidate, 0);
    switch (CombineMode()) {
    case cmAdd: mask.CombineAdd(MaskBackup()); break;
    case cmSubtract: mask.CombineSubtract(MaskBackup()); break;
    case cmIntersect: mask.CombineIntersect(MaskBackup()); break;
    default: break;
    }
    FinishMaskEdit();
}

void TVelmoDocument::ClearMask() {
    TQMask& mask = image_->GetMask();
    if (!mask.IsAllocated()) return;
    mask.FreeData();
    mask.SetModified();
}

void TVelmoDocument::MoveMask(int dx, int dy) {
    TQMask& mask = image_->GetMask();
    mask.SaveBackup();
    mask.Shift(dx, dy);
    mask.SetModified();
}
