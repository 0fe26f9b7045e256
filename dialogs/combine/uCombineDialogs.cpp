#include "dialogs/combine/uCombineDialogs.h"

#include "dialogs/combine/fAverage.h"
#include "dialogs/combine/fBlooming.h"
#include "dialogs/combine/fIsoph.h"
#include "dialogs/combine/fMerge.h"
#include "dialogs/combine/fMosaic.h"
#include "dialogs/uDialogServices.h"
#include "engine/uFilManHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>

void OpenMosaicDialog(TVelmoDocument& a, TVelmoDocument& b, TVelmoDocument& mosaic) {
    QPointer<TFormMosaic> form = new TFormMosaic(QApplication::activeWindow());
    form->SetDocuments(mosaic, a, b);
    form->show();
    QCoreApplication::processEvents();
    if (form) form->ButPreviewClick();
}

void InstallCombineDialogs() {
    TDialogServices& services = DialogServices();
    // Kept by the command for the run: it must not go with a window.
    services.Merge = [] { return std::make_unique<TFormMerge>(); };
    services.WeightedAverage = [] { return std::make_unique<TFormAverage>(QApplication::activeWindow()); };
    services.Blooming = [] { return std::make_unique<TFormBlooming>(QApplication::activeWindow()); };
    services.OpenMosaic = OpenMosaicDialog;
    // A macro's isophote step asks its levels without a document.
    FilterServices().Dialogs.AskIsophotes = [](TIsophoteSettings& settings) {
        auto* form = new TFormIsoph(QApplication::activeWindow());
        form->SetDocument(nullptr);
        if (!form->ExecuteModal()) return false;
        const TIsophValues& chosen = TFormIsoph::Remembered();
        settings = {chosen.Min, chosen.Max, chosen.Step, chosen.Monochrome};
        return true;
    };
}
