#include "app/mainwindow/uEditModes.h"

#include "app/commands/uQZMaster.h"
#include "core/uVelmorix.h"
#include "dialogs/editmodes/fAnnotate.h"
#include "dialogs/editmodes/fMask.h"
#include "dialogs/editmodes/uEditPalettes.h"
#include "views/VelmoDocument.h"

#include <QTimer>

namespace {
// Whatever state the window was left in (minimised with the main window, behind it): on screen, on
// top. A menu that chose the mode closes after this and gives its window the focus back: the
// palette is raised once more after that.
void ShowPalette(QWidget& palette) {
    palette.showNormal();
    palette.raise();
    QTimer::singleShot(0, &palette, [window = &palette] { window->raise(); });
}

void RefreshMenus() {
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateDocumentMenus(nullptr);
}
} // namespace

void SwitchEditPalettes(int previous, int mode) {
    if (TFormAnnotate* annotate = AnnotationPalette()) {
        if (previous == 2 && mode != 2 && annotate->isVisible()) {
            if (QZMasterAnnotations() != nullptr) QZMasterAnnotations()->UnselectAll();
            annotate->close();
        } else if (mode == 2) {
            if (annotate->isHidden() && !Options().Run.ShowAnnotations && QZMasterAnnotations() != nullptr)
                QZMasterAnnotations()->SetVisible(true);
            ShowPalette(*annotate);
        }
    }
    if (TFormMask* mask = MaskPalette()) {
        if (previous == 3 && mode != 3 && mask->isVisible()) {
            mask->close();
            RefreshMenus();
        } else if (mode == 3) {
            if (TVelmoDocument* document = ActiveDocument(); document != nullptr && mask->isHidden())
                document->ReapplySelection();
            ShowPalette(*mask);
            RefreshMenus();
        }
    }
}
