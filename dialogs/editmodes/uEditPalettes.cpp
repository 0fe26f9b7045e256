/*
 * Creates the mask and annotation palettes as children of the main window and builds the mask
 * formula dialog on its first request. The QPointers turn null by themselves when Qt deletes the
 * widgets, so the accessors and the lambda never return a dangling pointer.
 */
#include "dialogs/editmodes/uEditPalettes.h"

#include "dialogs/editmodes/fAnnotate.h"
#include "dialogs/editmodes/fMask.h"
#include "dialogs/editmodes/fMaskFormula.h"
#include "dialogs/uDialogServices.h"

#include <QPointer>

namespace {
QPointer<TFormMask> gMask;
QPointer<TFormAnnotate> gAnnotate;
QPointer<TFormMaskFormula> gFormula;
} // namespace

void InstallEditPalettes(QWidget& mainWindow) {
    gMask = new TFormMask(&mainWindow);
    gAnnotate = new TFormAnnotate(&mainWindow);
    DocumentServices().AnnotationEditor = gAnnotate.data();
    gFormula = nullptr;
    // The palettes go with the main window, and so does the dialog's parent.
    DialogServices().MaskFormula = [main = &mainWindow]() -> TMaskFormulaDialog* {
        // A null gMask means the main window has gone, and main must not be used as a parent any
        // more.
        if (gMask.isNull()) return nullptr;
        if (gFormula.isNull()) gFormula = new TFormMaskFormula(main);
        return gFormula.data();
    };
}

TFormMask* MaskPalette() { return gMask.data(); }
TFormAnnotate* AnnotationPalette() { return gAnnotate.data(); }
