// The image commands that repair an image in place: the scaled dark frame, the line and star
// removals.
#include "app/commands/uFileCommands.h"
#include "app/commands/uQZMaster.h"
#include "app/commands/uRefusals.h"
#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/IPCosmetic.h"
#include "engine/IPRepair.h"
#include "engine/uFilMan.h"
#include "views/VelmoDocument.h"

void TQZMasterImage::OptimizeDarkFrame(TVelmoDocument* document, TVelmoDocument* dark) {
    if (!GivenOrActiveDocument(document)) return;
    if (dark == nullptr && QZMasterImages() != nullptr)
        dark = QZMasterImages()->ChooseSecondImage(document, OperationName(72));
    if (dark == nullptr) return;
    dark->ApplyOutsideMode();
    if (Options().Image.DuplicateTwoOps) {
        document = document->Duplicate();
        if (document == nullptr) return;
    }
    document->SaveUndo();
    TBusyCursor busy;
    TQImage& image = document->Image();
    const double k = OptimizeDarkCoefficient(image, dark->Image());
    if (TMainWindowHooks* main = DocumentServices().MainWindow)
        main->ShowStatusMessage(TranslateString("Optimal coefficient") + ": " + FormatGeneral(k), 1, true);
    image.AddWeighted(dark->Image(), 1, static_cast<float>(-k));
    document->CommitChange();
}

void TQZMasterImage::RemoveLine(int x1, int y1, TVelmoDocument* document, int y2, int x2) {
    if (!GivenOrActiveDocument(document)) return;
    if ((x1 == kAskValue || y1 == kAskValue || x2 == kAskValue || y2 == kAskValue) &&
        !document->GetReferencePair(x1, y1, x2, y2)) {
        ShowInfoMessage(TranslateString("Remove stars"), TranslateString("Please select two points."));
        return;
    }
    document->SaveUndo();
    {
        TBusyCursor busy;
        ::RemoveLine(document->Image(), x1, y1, x2, y2);
    }
    document->ClearPoints();
    document->CommitChange();
}

void TQZMasterImage::RemoveStars(TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document)) return;
    if (document->Stars().Count() == 0) {
        ShowNeedStars(TranslateString("Remove stars"));
        return;
    }
    document->ApplyOutsideMode();
    document->SaveUndo();
    {
        TBusyCursor busy;
        ::RemoveStars(document->Image(), UndoImage(), document->Stars());
    }
    document->CommitChange();
}
