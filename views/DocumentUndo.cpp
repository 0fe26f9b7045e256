// One level of undo: the program-wide undo image holds a copy of one document image and carries
// that image's identity; undo and redo are the same exchange, and compare shows the copy once.
#include "views/VelmoDocument.h"

void TVelmoDocument::SaveUndo() { image_->SaveUndo(); }

void TVelmoDocument::RestoreUndo() { image_->RestoreUndo(); }

bool TVelmoDocument::ExchangeWithUndo() {
    TQImage& undo = UndoImage();
    if (image_->Id() != undo.Id()) return false;
    if (!image_->IsMasked() && undo.IsMasked()) undo.GetMask().FreeData();
    image_->SwapContents(undo);
    return true;
}

void TVelmoDocument::SwapWithPrevious() { ExchangeWithUndo(); }

void TVelmoDocument::CompareWithPrevious() {
    const TQImage& undo = UndoImage();
    if (image_->Id() != undo.Id() || !undo.SameSizeAs(*image_, true)) return;
    if (!ExchangeWithUndo()) return;
    try {
        UpdateAllViews();
    } catch (...) {
        ExchangeWithUndo();
        throw;
    }
    ExchangeWithUndo();
}

void TVelmoDocument::RoundPixels() { image_->RoundValues(); }

void TVelmoDocument::UpdateDataRange() {
    image_->CalcMinMaxExact();
    image_->CalcBackground();
}

void TVelmoDocument::UpdateDataRangeRounded() {
    image_->CalcMinMax();
    image_->CalcBackground();
}

void TVelmoDocument::CommitChange() {
    UpdateDataRangeRounded();
    UpdateAllViews();
    SetModified(true);
}
