/*
 * Shows or closes the annotation and mask palettes when the edit mode changes, where 2 stands for
 * annotations and 3 for the mask. The two blocks are independent, so a change from 2 to 3 closes
 * one palette and opens the other in a single call. A palette that does not exist is skipped.
 */
#include "app/uEditModes.h"

#include "app/uQZMaster.h"
#include "core/uVelmorix.h"
#include "dialogs/fAnnotate.h"
#include "dialogs/fMask.h"
#include "dialogs/uEditPalettes.h"
#include "views/VelmoDocument.h"

namespace {
void RefreshMenus() {
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateDocumentMenus(nullptr);
}
} // namespace

void SwitchEditPalettes(int previous, int mode) {
    if (TFormAnnotate* annotate = AnnotationPalette()) {
        if (previous == 2 && mode != 2 && annotate->isVisible()) {
            // Unselecting comes first, so no annotation stays selected once the palette is gone.
            if (QZMasterAnnotations() != nullptr) QZMasterAnnotations()->UnselectAll();
            annotate->close();
        } else if (mode == 2 && annotate->isHidden()) {
            if (!Options().Run.ShowAnnotations && QZMasterAnnotations() != nullptr)
                QZMasterAnnotations()->SetVisible(true);
            annotate->show();
        }
    }
    if (TFormMask* mask = MaskPalette()) {
        if (previous == 3 && mode != 3 && mask->isVisible()) {
            mask->close();
            // The menus are refreshed after the palette's visibility has changed, not before.
            RefreshMenus();
        } else if (mode == 3 && mask->isHidden()) {
            if (TVelmoDocument* document = ActiveDocument()) document->ReapplySelection();
            mask->show();
            RefreshMenus();
        }
    }
}
