/*
 * Applies macro operations to a document, either a single step for a caller with its own loop or a
 * whole slot with one undo. ApplyMacroStep saves undo, reports the step in the status line, runs
 * the operation and brings the view along when the image changes size. ApplyMacroToDocument chains
 * the steps and settles undo at the end, so that the macro is undone as one change. PutBackImage
 * restores a kept copy after a cancel.
 */
#include "dialogs/macros/uMacroProcessor.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "engine/uMacros.h"
#include "views/DocumentServices.h"
#include "views/DocumentViews.h"
#include "views/FilterHost.h"
#include "views/MainChild.h"
#include "views/VelmoDocument.h"

#include <memory>

namespace {

constexpr int kResize = 73;
constexpr int kBinning22 = 74;

// The undo copy belongs to the document image again after a step that replaced that image.
void KeepUndoWith(TVelmoDocument& document) { UndoImage().SetId(document.Image().Id()); }

} // namespace

std::string MacroStepText(int index, int count, const TFilterManager& record) {
    // The index counts from 0 and the text from 1: index 1 of 4 starts with "2 / 4".
    return std::to_string(index + 1) + " / " + std::to_string(count) + "   " +
           TranslateOperationName(OperationName(record.Code)) + " " +
           DescribeOperation(record, FilterServices().Documents);
}

bool ApplyMacroStep(TVelmoDocument& document, TFilterManager& record, int index, int count) {
    document.SaveUndo();
    if (TMainWindowHooks* main = DocumentServices().MainWindow)
        main->ShowStatusMessage(MacroStepText(index, count, record), 1, false);
    TVelmoFilterDocument filter(document);
    ApplyOperation(record, filter);
    if (record.Code == kResize || record.Code == kBinning22) {
        // A document without a view, or with a view of another class, skips the view's part; the
        // undo copy is tied to the image either way.
        if (auto* child = dynamic_cast<TMainChild*>(document.ImageView())) {
            if (record.Code == kResize)
                child->AutoResize(static_cast<int>(RoundHalfEven(record.Params[0])),
                                  static_cast<int>(RoundHalfEven(record.Params[1])));
            else
                child->AutoBinning22();
        }
        KeepUndoWith(document);
    }
    return !record.Cancelled;
}

void PutBackImage(TVelmoDocument& document, const TQImage& kept) {
    // Compared before the copy, since afterwards both images would have the same size and the view
    // would not be adjusted.
    const bool resized = !kept.SameSizeAs(document.Image(), true);
    kept.CopyTo(document.Image());
    if (resized && document.ImageView() != nullptr) document.ImageView()->SetGuiDims(document.ImageView()->GetZoom());
    document.UpdateAllViews();
}

void ApplyMacroToDocument(TVelmoDocument* document, int slotNumber) {
    const TStringObjList* slot = Macros().Slot(slotNumber);
    if (document == nullptr || slot == nullptr || slot->Count() == 0) return;
    SetHourglassCursor();
    const int count = slot->Count();
    std::unique_ptr<TQImage> before;
    // Every step saves its own undo, so after several steps undo would reach back only one. The
    // copy from before the first step covers the whole macro; a single step needs none, as its own
    // undo is enough.
    if (count >= 2) {
        before = std::make_unique<TQImage>();
        document->Image().CopyTo(*before);
    }
    bool cancelled = false;
    for (int i = 0; i < count && !cancelled; ++i) cancelled = !ApplyMacroStep(*document, *slot->Objects(i), i, count);
    if (before != nullptr) {
        // Done after a cancel as well, so undo holds the image from before the macro and not a
        // half-finished state.
        before->CopyTo(UndoImage());
        KeepUndoWith(*document);
    }
    if (cancelled && before != nullptr) {
        PutBackImage(*document, *before);
    } else if (cancelled) {
        // Reached only by a cancelled macro of one step, whose own undo holds the image from
        // before it.
        document->RestoreUndo();
        document->UpdateAllViews();
    } else {
        document->CommitChange();
        if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateDocumentMenus(document);
    }
    SetDefaultCursor();
}
