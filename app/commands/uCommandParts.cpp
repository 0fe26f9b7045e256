/*
 * Small helpers that ask for a number, drop a document or give a new one its window.
 */
#include "app/commands/uCommandParts.h"

#include "views/DocumentServices.h"
#include "views/VelmoDocument.h"

bool AskCommandNumber(const std::string& caption, const std::string& unit, TAskField& field, bool recall) {
    TAskDialogs* ask = DocumentServices().Ask;
    return ask != nullptr && ask->AskNumber(caption, unit, field, recall);
}

void DiscardDocument(TVelmoDocument& document) {
    // Both marks are cleared before the window closes, so nothing is left that would call for
    // saving.
    document.SetModified(false);
    document.SetAnnotationsModified(false);
    if (TImageView* view = document.ImageView()) view->CloseWindow();
}

TVelmoDocument* ShowWithZoomOf(std::unique_ptr<TVelmoDocument> made, const TVelmoDocument& source) {
    // On failure the unique_ptr still owns the document and frees it on return.
    if (!made || !made->CreateView(source.GetZoom())) return nullptr;
    TVelmoDocument* shown = made.release(); // its window owns it now
    shown->UpdateAndShow();
    return shown;
}
