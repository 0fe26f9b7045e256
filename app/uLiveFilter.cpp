/*
 * Prepares a document and opens a filter dialog on it. PrepareDocument refuses when there is no
 * document or IsAnyOpen finds an occupied slot; otherwise Open creates the form, whose slot then
 * blocks the next call.
 */
#include "app/uLiveFilter.h"

#include "app/fMain.h"
#include "app/uQZMaster.h"
#include "app/uRefusals.h"
#include "core/LibLang.h"
#include "core/uVelmorix.h"
#include "dialogs/fGauss.h"
#include "engine/IPCompose.h"
#include "views/VelmoDocument.h"

bool TQZMasterLiveFilter::IsAnyOpen() {
    const TDocumentServices& services = DocumentServices();
    // The Trichromy slot does not count, so its dialog may stay open beside a filter.
    for (int k = 0; k < kBoundDialogCount; ++k)
        if (k != static_cast<int>(TBoundDialog::Trichromy) && services.BoundDialogs[k] != nullptr) return true;
    return false;
}

TVelmoDocument* TQZMasterLiveFilter::PrepareDocument(TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || IsAnyOpen()) return nullptr;
    if (Options().Image.DuplicateOneOps) {
        // The copy takes the original's place here, so the outside mode, the undo step and the
        // dialog all act on the copy.
        document = document->Duplicate();
        if (document == nullptr) return nullptr;
    }
    document->ApplyOutsideMode();
    document->SaveUndo();
    return document;
}

// The dialog takes its slot, which holds the lock until it is destroyed.
template <class TForm> void TQZMasterLiveFilter::Open(TVelmoDocument* document) {
    auto* form = new TForm(MainForm());
    form->SetDocument(*document);
    form->show();
}

void TQZMasterLiveFilter::Gauss(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormGauss>(document);
}
