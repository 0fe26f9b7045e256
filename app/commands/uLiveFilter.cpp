#include "app/commands/uLiveFilter.h"

#include "app/mainwindow/fMain.h"
#include "app/commands/uFileCommands.h"
#include "app/commands/uQZMaster.h"
#include "app/commands/uRefusals.h"
#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/uVelmorix.h"
#include "dialogs/filters/fCompress.h"
#include "dialogs/filters/fDdp.h"
#include "dialogs/filters/fDenoise.h"
#include "dialogs/filters/fFormula.h"
#include "dialogs/filters/fGauss.h"
#include "dialogs/filters/fHot.h"
#include "dialogs/combine/fIsoph.h"
#include "dialogs/filters/fLarSek.h"
#include "dialogs/filters/fLowPass.h"
#include "dialogs/combine/fPasteInto.h"
#include "dialogs/colour/fSaturation.h"
#include "dialogs/filters/fUMask.h"
#include "engine/IPCompose.h"
#include "views/MainChildMenu.h"
#include "views/VelmoDocument.h"

#include <QCoreApplication>

bool TQZMasterLiveFilter::IsAnyOpen() { return AnyLiveDialogOpen(); }

TVelmoDocument* TQZMasterLiveFilter::PrepareDocument(TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || IsAnyOpen()) return nullptr;
    if (Options().Image.DuplicateOneOps) {
        document = document->Duplicate();
        if (document == nullptr) return nullptr;
    }
    document->ApplyOutsideMode();
    document->SaveUndo();
    return document;
}

// The dialog takes its slot, which holds the lock until it is destroyed.
template <class TForm, class... TArgs> void TQZMasterLiveFilter::Open(TVelmoDocument* document, TArgs... args) {
    auto* form = new TForm(MainForm(), args...);
    form->SetDocument(*document);
    form->show();
}

void TQZMasterLiveFilter::Gauss(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormGauss>(document);
}

void TQZMasterLiveFilter::UnsharpMask(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormUMask>(document);
}

void TQZMasterLiveFilter::Denoise(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormDenoise>(document);
}

void TQZMasterLiveFilter::HotPixels(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormHot>(document);
}

void TQZMasterLiveFilter::LowHighPass(bool high, TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormLowPass>(document, high);
}

void TQZMasterLiveFilter::DDP(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormDdp>(document);
}

void TQZMasterLiveFilter::LarsonSekanina(TVelmoDocument* document) {
    if (!(document = PrepareDocument(document))) return;
    // The filter turns about the first mark: an unmarked image gets its brightest pixel.
    int x = 0, y = 0;
    if (!document->HasMarks() && FindBrightestPixel(document->Image(), x, y)) document->SelectPoint(x, y);
    Open<TFormLarSek>(document);
}

void TQZMasterLiveFilter::Gradient(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormGradient>(document);
}

void TQZMasterLiveFilter::Formula(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormFormula>(document);
}

void TQZMasterLiveFilter::Isophotes(TVelmoDocument* document) {
    if ((document = PrepareDocument(document))) Open<TFormIsoph>(document);
}

void TQZMasterLiveFilter::PasteIntoImage(int x, int y, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || IsAnyOpen()) return;
    try {
        if (!RefreshImageClipboard()) return;
    } catch (const EImageOutOfMemory&) {
        ShowOutOfMemoryMessage();
        return;
    }
    if (!(document = PrepareDocument(document))) return;
    auto* form = new TFormPasteInto(MainForm());
    form->SetDocument(*document, x, y);
    form->show();
}

void TQZMasterLiveFilter::CompressStars(TVelmoDocument* document) {
    if (!(document = PrepareDocument(document))) return;
    if (document->Stars().Count() == 0) {
        ShowNeedStars(TranslateString("Compress stars"));
        return;
    }
    Open<TFormCompress>(document);
}

void TQZMasterLiveFilter::Saturation(TVelmoDocument* document) {
    if (!(document = PrepareDocument(document))) return;
    auto* form = new TFormSaturation(MainForm());
    form->SetDocument(*document);
    QCoreApplication::processEvents();
    form->show();
}
