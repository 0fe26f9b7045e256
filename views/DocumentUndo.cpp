// One level of undo: the program-wide undo image holds a copy of one document image and carries
// that image's identity; undo and redo are the same exchange, and compare shows the copy once.
#include "views/VelmoDocument.h"

#include <new>

namespace {
// Everything an image is made of except its identity.
void CopyWholeImage(const TQImage& source, TQImage& target) {
    source.CopyTo(target);
    target.StatusFlags = source.StatusFlags;
    target.OutOfMemory = source.OutOfMemory;
}

// Exchanges the contents of two images of the same identity. The document image is kept aside
// first, so that running out of memory part way leaves it as it was.
void ExchangeImages(TQImage& document, TQImage& undo) {
    TQImage held{TQImage::TProgramWide{}};
    CopyWholeImage(document, held);
    try {
        CopyWholeImage(undo, document);
    } catch (...) {
        CopyWholeImage(held, document);
        throw;
    }
    CopyWholeImage(held, undo);
}
} // namespace

void TVelmoDocument::SaveUndo() { image_->SaveUndo(); }

void TVelmoDocument::RestoreUndo() { image_->RestoreUndo(); }

bool TVelmoDocument::ExchangeWithUndo() {
    TQImage& undo = UndoImage();
    if (image_->Id() != undo.Id()) return false;
    if (!image_->IsMasked() && undo.IsMasked()) undo.GetMask().FreeData();
    try {
        ExchangeImages(*image_, undo);
        return true;
    } catch (const EImageOutOfMemory&) {
    } catch (const std::bad_alloc&) {
    }
    ShowOutOfMemoryMessage();
    return false;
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
