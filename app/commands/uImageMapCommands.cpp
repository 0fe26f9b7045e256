// The image commands that resample an image into a new document: resize, the polar maps and the
// three-point coregistration.
#include "app/commands/uCommandParts.h"
#include "app/commands/uFileCommands.h"
#include "app/commands/uQZMaster.h"
#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "dialogs/DialogParts.h"
#include "dialogs/filters/fFill.h"
#include "dialogs/filters/fResample.h"
#include "engine/IPTransform.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QDialog>

namespace {

// A derived document of that size after the size check; none when refused or not made.
TVelmoDocument* MakeDerived(TQZMasterImage& command, TVelmoDocument& document, int width, int height) {
    return command.CheckImageSize(height, width) ? document.CreateDerived(width, height) : nullptr;
}

// The end of a mapped document: it keeps no solution of the source's geometry.
TVelmoDocument* ShowWithoutSolutions(TVelmoDocument& made) {
    made.Image().RemoveSolution(true, true);
    ShowNewDocument(made);
    return &made;
}

} // namespace

TVelmoDocument* TQZMasterImage::Resize(int width, int height, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document)) return nullptr;
    int interpolation = rtBilinear;
    if (width < 0 || height < 0) {
        TFormResample& dialog = KeptForm<TFormResample>();
        dialog.SetImageSize(document->Width(), document->Height());
        if (dialog.exec() != QDialog::Accepted) return nullptr;
        width = dialog.EdX()->AsInteger();
        height = dialog.EdY()->AsInteger();
        interpolation = dialog.Interpolation();
    }
    TVelmoDocument* made = MakeDerived(*this, *document, width, height);
    if (made == nullptr) return nullptr;
    bool resampled = false;
    {
        TBusyCursor busy;
        resampled = ResizeImage(made->Image(), document->Image(), interpolation);
    }
    if (!resampled) {
        DiscardDocument(*made);
        return nullptr;
    }
    document->Annotations().CopyTo(made->Annotations());
    made->Annotations().Scale(static_cast<double>(width) / document->Width(),
                              static_cast<double>(height) / document->Height());
    // The resampling scaled the astrometric solution; the photometric one no longer fits.
    made->Image().RemoveSolution(false, true);
    ShowNewDocument(*made);
    return made;
}

TVelmoDocument* TQZMasterImage::RectToPolar(int x, int y, TVelmoDocument* document, int radius, int pixelsPerTurn) {
    if (!GivenOrActiveDocument(document)) return nullptr;
    if (radius < 0 || pixelsPerTurn < 0) {
        TFormRecPol& dialog = KeptForm<TFormRecPol>();
        dialog.SetDocument(*document);
        if (dialog.exec() != QDialog::Accepted) return nullptr;
        dialog.GetParameters(x, y, radius, pixelsPerTurn);
    }
    TVelmoDocument* made = MakeDerived(*this, *document, pixelsPerTurn, radius);
    if (made == nullptr) return nullptr;
    document->ApplyOutsideMode();
    {
        TBusyCursor busy;
        RectToPol(made->Image(), document->Image(), x, y);
    }
    return ShowWithoutSolutions(*made);
}

TVelmoDocument* TQZMasterImage::PolarToRect(int radius, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document)) return nullptr;
    if (radius < 0) {
        const double height = document->Height();
        TAskField field{2, height, height, 1, false};
        if (!AskCommandNumber(TranslateString("Radius") + " ?", "", field, false)) return nullptr;
        radius = static_cast<int>(field.Value);
    }
    TVelmoDocument* made = MakeDerived(*this, *document, 2 * radius, 2 * radius);
    if (made == nullptr) return nullptr;
    document->ApplyOutsideMode();
    {
        TBusyCursor busy;
        PolToRect(made->Image(), document->Image());
    }
    return ShowWithoutSolutions(*made);
}

TVelmoDocument* TQZMasterImage::Coregister(TVelmoDocument* document, TVelmoDocument* reference) {
    if (!GivenOrActiveDocument(document)) return nullptr;
    if (reference == nullptr && QZMasterImages() != nullptr)
        reference = QZMasterImages()->ChooseSecondImage(document, "Coregister");
    if (reference == nullptr) return nullptr;
    if (document->MarkCount() != 3 || reference->MarkCount() != 3) {
        ShowInfoMessage(TranslateString("Coregister"), TranslateString("Three references are required for Coregister"));
        return nullptr;
    }
    double rx[3], ry[3], sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
        reference->GetMarkPosition(i, rx[i], ry[i]);
        document->GetMarkPosition(i, sx[i], sy[i]);
    }
    document->ApplyOutsideMode();
    TVelmoDocument* made = document->CreateDerived(reference->Width(), reference->Height());
    if (made == nullptr) return nullptr;
    bool mapped = false;
    {
        TBusyCursor busy;
        mapped = ::Coregister(made->Image(), document->Image(), rx[0], rx[1], rx[2], ry[0], ry[1], ry[2], sx[0], sx[1],
                              sx[2], sy[0], sy[1], sy[2]);
    }
    if (!mapped) {
        DiscardDocument(*made);
        return nullptr;
    }
    return ShowWithoutSolutions(*made);
}
