// "Align all": every other image of the reference's size registered on it with one set of
// alignment settings.
#include "app/commands/uDocumentLink.h"
#include "app/commands/uQZMaster.h"
#include "app/commands/uRefusals.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "dialogs/uDialogServices.h"
#include "views/VelmoDocument.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The message loop ran: a document whose window closed meanwhile is gone.
bool AlignAllStillOpen(const TVelmoDocument* document) {
    TQZMasterGroup open;
    open.First();
    const std::vector<TVelmoDocument*>& documents = open.Documents();
    return std::find(documents.begin(), documents.end(), document) != documents.end();
}

} // namespace

void TQZMasterImages::AlignAll(TVelmoDocument* document) {
    if (Count() < 2) {
        ShowNeedTwoImages(TranslateString("Align"));
        return;
    }
    if (!GivenOrActiveDocument(document) || !DialogServices().Align) return;
    TAlignDialog* dialog = DialogServices().Align();
    TVelmoDocument* reference = document;
    First();
    // The documents as collected now: windows may close while the loop runs below.
    const std::vector<TVelmoDocument*> documents = Documents();
    bool first = true;
    for (TVelmoDocument* target : documents) {
        if (!AlignAllStillOpen(reference)) break;
        if (target == reference || !AlignAllStillOpen(target)) continue;
        if (target->Width() != reference->Width() || target->Height() != reference->Height()) continue;
        target->ApplyOutsideMode();
        if (TDocumentLink* link = DocumentLink()) link->BringToFront(*target);
        // The image shows before the dialog or the matching takes the time.
        QCoreApplication::processEvents();
        if (!AlignAllStillOpen(target) || !AlignAllStillOpen(reference)) continue;
        if (first) {
            if (!dialog->Execute(*target, *reference)) return;
            first = false;
            SetHourglassCursor();
        } else if (!dialog->Match(*target, *reference)) {
            continue;
        }
        target->SaveUndo();
        target->ApplyOutsideMode();
        dialog->ApplyAlignment(target->Image());
        target->CommitChange();
    }
    SetDefaultCursor();
}
