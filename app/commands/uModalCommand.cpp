#include "app/commands/uModalCommand.h"

#include "app/mainwindow/fMain.h"
#include "app/smalldialogs/fPrint.h"
#include "app/smalldialogs/fRect.h"
#include "app/commands/uDocumentLink.h"
#include "app/commands/uLiveFilter.h"
#include "app/uProgramForms.h"
#include "app/commands/uQZMaster.h"
#include "app/commands/uRefusals.h"
#include "core/ImaColor.h"
#include "core/ImaMask.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "dialogs/colour/ColorSynthRules.h"
#include "dialogs/uDialogServices.h"
#include "engine/IPColor.h"
#include "engine/IPConvolve.h"
#include "engine/IPCosmetic.h"
#include "engine/IPDeconvolution.h"
#include "engine/IPMosaic.h"
#include "engine/IPRepair.h"
#include "engine/IPTransform.h"
#include "engine/ImageShift.h"
#include "views/ColorDocuments.h"
#include "views/FormHisto.h"
#include "views/VelmoDocument.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <algorithm>

namespace {

// The colour dialogs a synthesis command opens on its new colour image when they are ticked.
void ColourFollowUps(QWidget* owner, TVelmoDocument& result, bool balance, bool curves) {
    if (balance) QZMasterModalCommand()->ColorBalance(owner, &result);
    if (curves) QZMasterModalCommand()->ColorCurves(owner, &result);
}

// While their own dialogs show progress, the wait window stays away: every step continues.
class TSilentProgress {
public:
    TSilentProgress() : previous_(SetProgressHandler([](int, int, int, int) { return true; })) {}
    ~TSilentProgress() { SetProgressHandler(previous_); }
    TSilentProgress(const TSilentProgress&) = delete;
    TSilentProgress& operator=(const TSilentProgress&) = delete;

private:
    TProgressHandler previous_;
};

TVelmoDocument* DuplicatedWhenAsked(TVelmoDocument* document) {
    return Options().Image.DuplicateOneOps ? document->Duplicate() : document;
}

void RollBack(TVelmoDocument& document) {
    document.RestoreUndo();
    document.UpdateAllViews();
}

bool AskPixel(const std::string& caption, const TVelmoDocument& document, int& x, int& y) {
    TAskDialogs* ask = DocumentServices().Ask;
    if (ask == nullptr) return false;
    TAskField first{0, static_cast<double>(document.Width() - 1), 0, 1, false};
    TAskField second{0, static_cast<double>(document.Height() - 1), 0, 1, false};
    if (!ask->AskTwoNumbers(caption, first, second, true)) return false;
    x = static_cast<int>(first.Value);
    y = static_cast<int>(second.Value);
    return true;
}

// The raw plane a demosaic reads: the source's, or its copy cleaned of hot pixels in the undo image
// (which then belongs to no document).
const TBWImage& DemosaicInput(TVelmoDocument& source, double hotPixels) {
    if (hotPixels <= 0) return source.Image().Plane1();
    source.SaveUndo();
    HotPixelBayerFilterBW(UndoImage().Plane1(), source.Image().Plane1(), false, static_cast<float>(hotPixels));
    UndoImage().SetId(0);
    return UndoImage().Plane1();
}

// The new demosaiced document of the source: named from it with the prefix, its properties taken
// but for the cards of the colour-filter mosaic it no longer is.
void NameAfterSource(TVelmoDocument& result, const TVelmoDocument& source, const std::string& prefix) {
    source.Image().CopyPropertiesTo(result.Image(), true, true, true);
    DeleteBayerKeys(result.Image().Header());
    result.SetFileName(source.FileName());
    result.Rename(prefix + source.ShortName());
}

} // namespace

TQZMasterModalCommand::TQZMasterModalCommand() = default;
TQZMasterModalCommand::~TQZMasterModalCommand() = default;

void TQZMasterModalCommand::EditPixels(int x, int y, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || !DialogServices().PixelEditor) return;
    if (x == kAskValue || y == kAskValue) {
        if (document->HasMarks()) document->GetMarkPixel(0, x, y);
        else if (!AskPixel("Pixel  X , Y ?", *document, x, y)) return;
    }
    if (!pixelEditor_) pixelEditor_ = DialogServices().PixelEditor();
    const bool confirmed = pixelEditor_->Execute(*document, x, y);
    if (confirmed && pixelEditor_->PixelsChanged()) {
        document->CommitChange();
        return;
    }
    if (pixelEditor_->PixelsChanged()) document->RestoreUndo();
    document->UpdateAllViews();
}

void TQZMasterModalCommand::Mosaic(TVelmoDocument* document, TVelmoDocument* second) {
    if (TQZMasterLiveFilter::IsAnyOpen() || !GivenOrActiveDocument(document)) return;
    if (second == nullptr) second = QZMasterImages()->ChooseSecondImage(document, "Mosaic");
    if (second == nullptr) return;
    int xa = 0, ya = 0, xb = 0, yb = 0;
    if (!document->GetMarkPixel(0, xa, ya) || !second->GetMarkPixel(0, xb, yb)) {
        ShowInfoMessage(TranslateString("Mosaic"), TranslateString("Please select a reference point on both images."));
        return;
    }
    // The mosaic may be large: the undo copy and the mask backup make room.
    ClearUndo();
    ClearMaskBackup();
    int32_t width = 0, height = 0;
    MosaicSize(document->Image(), second->Image(), xa, ya, xb, yb, width, height);
    std::unique_ptr<TVelmoDocument> mosaic =
        CreateEmptyDocument(width, height, document->IsColor() && second->IsColor(), false);
    if (!mosaic) return;
    document->Image().CopyPropertiesTo(mosaic->Image(), true, true, true);
    // The first image lies at the offset that brings both reference points onto one pixel.
    MoveSolutionIntoMosaic(mosaic->Image(), std::max(xa, xb) - xa, std::max(ya, yb) - ya);
    mosaic->Rename(TranslateString("Mosaic"));
    if (!mosaic->CreateView(0)) {
        if (TMainWindowHooks* main = DocumentServices().MainWindow) main->ShowStatusMessage("Memory error", 2, true);
        return;
    }
    TVelmoDocument* shown = mosaic.release();
    shown->Show();
    if (DialogServices().OpenMosaic) DialogServices().OpenMosaic(*document, *second, *shown);
}

void TQZMasterModalCommand::Merge(TVelmoDocument* document, TVelmoDocument* second) {
    if (!GivenOrActiveDocument(document) || !DialogServices().Merge) return;
    if (second == nullptr) second = QZMasterImages()->ChooseSecondImage(document, TranslateString("Merge"));
    if (second == nullptr) return;
    // The merge works pixel by pixel: images of different sizes have nothing to combine.
    if (!document->Image().SameSizeAs(second->Image(), false)) {
        ShowInfoMessage(TranslateString("Merge"), TranslateString("Images are not the same size"));
        return;
    }
    second->ApplyOutsideMode();
    if (!merge_) merge_ = DialogServices().Merge();
    if (merge_->Execute(*document, *second)) document->CommitChange();
}

void TQZMasterModalCommand::Blink2(TVelmoDocument* document, TVelmoDocument* second, bool automatic) {
    if (!GivenOrActiveDocument(document) || !DialogServices().Blink) return;
    if (second == nullptr)
        second = automatic ? QZMasterImages()->OtherDocument(document, nullptr)
                           : QZMasterImages()->ChooseSecondImage(document, "Blink");
    if (second == nullptr) return;
    int startX = 0, startY = 0, x = 0, y = 0;
    double dx = 0, dy = 0;
    if (document->MarkCount() == 1 && document->GetMarkPixel(0, x, y) &&
        StarShiftBetween(document->Image(), second->Image(), x, y, document->Width() / 30 + 10, dx, dy)) {
        startX = -static_cast<int>(SafeRound(dx));
        startY = -static_cast<int>(SafeRound(dy));
    }
    std::unique_ptr<TBlinkWindow> window = DialogServices().Blink();
    window->Execute(*document, *second, startX, startY, automatic);
    int chosenX = 0, chosenY = 0;
    window->ChosenShift(chosenX, chosenY);
    if (!window->KeepChanges() || (chosenX == 0 && chosenY == 0)) {
        document->UpdateAllViews();
        return;
    }
    SetHourglassCursor();
    document->SaveUndo();
    document->Image().Shift(true, true, -chosenX, -chosenY);
    document->CommitChange();
    SetDefaultCursor();
}

void TQZMasterModalCommand::Convolution(TVelmoDocument* document) {
    if (TQZMasterLiveFilter::IsAnyOpen() || !GivenOrActiveDocument(document) || !DialogServices().Kernel) return;
    document = DuplicatedWhenAsked(document);
    if (document == nullptr) return;
    document->SaveUndo();
    std::unique_ptr<TKernelDialog> dialog = DialogServices().Kernel();
    bool confirmed = false;
    {
        TSilentProgress silent;
        confirmed = dialog->Execute(*document, false, 4);
    }
    if (confirmed && (dialog->ResultCurrent() || Conv15Filter(document->Image(), UndoImage(), dialog->Kernel(),
                                                              dialog->MaxConvolutionLevel(), dialog->KernelUsed()))) {
        document->CommitChange();
        return;
    }
    RollBack(*document);
}

void TQZMasterModalCommand::Deconvolution(int method, TVelmoDocument* document) {
    if (TQZMasterLiveFilter::IsAnyOpen() || !GivenOrActiveDocument(document) || !DialogServices().Kernel) return;
    std::unique_ptr<TKernelDialog> kernel = DialogServices().Kernel();
    if (!kernel->Execute(*document, true, method)) return;
    const float level = kernel->MinDeconvolutionLevel();
    document = DuplicatedWhenAsked(document);
    if (document == nullptr) return;
    if (method == 3) {
        document->SaveUndo();
        if (!ConvolveFFT128(document->Image(), UndoImage(), ScratchPlane(), false, true)) {
            RollBack(*document);
            return;
        }
    } else {
        if (!DialogServices().Deconvolution) return;
        std::unique_ptr<TDeconvolutionDialog> dialog = DialogServices().Deconvolution();
        bool confirmed = false;
        {
            TSilentProgress silent;
            confirmed = dialog->Execute(*document, method);
        }
        SetDefaultCursor();
        if (!confirmed) {
            // Before any run the undo image is not this image's observed state: nothing to undo.
            if (!dialog->IterationsRan()) return;
            document->SwapWithPrevious();
            document->UpdateAllViews();
            UndoImage().SetId(0);
            return;
        }
    }
    if (level >= 0) RestoreBelowLevel(document->Image(), UndoImage(), level);
    document->CommitChange();
}

void TQZMasterModalCommand::RemoveBlooming(TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || !DialogServices().Blooming) return;
    if (!document->HasMarks()) {
        ShowInfoMessage(TranslateString("Remove blooming"), TranslateString("Please select one or more points."));
        return;
    }
    std::unique_ptr<TBloomingDialog> dialog = DialogServices().Blooming();
    if (dialog->Level() <= 0) dialog->SetLevel(document->Image().Maximum);
    if (!dialog->Execute()) return;
    // A negative level lets the deblooming take each star's own central value.
    const float level = dialog->Automatic() ? -1.0f : static_cast<float>(dialog->Level());
    QCoreApplication::processEvents();
    document->SaveUndo();
    DebloomStars(document->Image(), UndoImage(), document->MarkList(), level, dialog->Vertical());
    document->CommitChange();
}

void TQZMasterModalCommand::SelectPoint(TVelmoDocument* document) {
    int x = 0, y = 0;
    if (GivenOrActiveDocument(document) && AskPixel("X , Y ?", *document, x, y)) document->SelectPoint(x, y);
}

void TQZMasterModalCommand::WeightedAverage(TVelmoDocument* document, TVelmoDocument* second) {
    if (!GivenOrActiveDocument(document) || !DialogServices().WeightedAverage) return;
    if (second == nullptr) {
        if (QZMasterImages()->Count() < 2) {
            ShowNeedTwoImages(TranslateString("Weighted average"));
            return;
        }
        second = QZMasterImages()->ChooseSecondImage(document, "");
        if (second == nullptr) return;
    }
    document->SaveUndo();
    second->ApplyOutsideMode();
    document->Image().AddWeighted(second->Image(), 0.5f, 0.5f);
    document->UpdateAllViews();
    std::unique_ptr<TTwoImageDialog> dialog = DialogServices().WeightedAverage();
    if (dialog->Execute(*document, *second)) document->CommitChange();
    else RollBack(*document);
}

void TQZMasterModalCommand::Align(TVelmoDocument* document, TVelmoDocument* reference) {
    if (!GivenOrActiveDocument(document) || !DialogServices().Align) return;
    if (reference == nullptr) reference = QZMasterImages()->ChooseSecondImage(document, "Align");
    if (reference == nullptr) return;
    reference->ApplyOutsideMode();
    TAlignDialog* dialog = DialogServices().Align();
    if (!dialog->Execute(*document, *reference)) return;
    if (Options().Image.DuplicateTwoOps) document = document->Duplicate();
    if (document == nullptr) return;
    SetHourglassCursor();
    QCoreApplication::processEvents();
    document->SaveUndo();
    document->ApplyOutsideMode();
    dialog->ApplyAlignment(document->Image());
    document->CommitChange();
    SetDefaultCursor();
}

void TQZMasterModalCommand::Blink3() {
    TVelmoDocument* first = ActiveDocument();
    TAskDialogs* ask = DocumentServices().Ask;
    if (first == nullptr || ask == nullptr || !DialogServices().ShowBlink3) return;
    TQZMasterImages* images = QZMasterImages();
    if (images->Count() < 3) {
        ShowNeedThreeImages(TranslateString("Blink"));
        return;
    }
    TVelmoDocument* second = ask->SelectImage(first, "");
    if (second == nullptr) return;
    TVelmoDocument* third =
        images->Count() == 3 ? images->OtherDocument(first, second) : ask->SelectImage(first, "");
    if (third == nullptr) return;
    if (TDocumentLink* link = DocumentLink()) link->BringToFront(*first);
    DialogServices().ShowBlink3(*first, *second, *third);
}

bool TQZMasterModalCommand::HistogramStretch(TVelmoDocument* document) {
    if (TQZMasterLiveFilter::IsAnyOpen() || !GivenOrActiveDocument(document)) return false;
    document = DuplicatedWhenAsked(document);
    if (document == nullptr) return false;
    if (THistogramView* histogram = document->HistogramView()) histogram->CloseWindow();
    return ShowHistogramStretch(document) != nullptr;
}

void TQZMasterModalCommand::Print(TVelmoDocument* document) {
    TFormPrint* print = ProgramForms().Print();
    if (!GivenOrActiveDocument(document) || print == nullptr) return;
    // The dialog keeps what was typed for the document it was last made for.
    if (print->Document != document) {
        print->Document = document;
        print->EdTit()->setText(QString::fromStdString(document->FileName()));
    }
    if (const TBitmap* view = document->ViewBitmap()) print->ExecuteAndPrint(*view);
}

void TQZMasterModalCommand::SelectRectangle(TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document)) return;
    const TIntRect& last = Options().Run.LastSelection;
    TFormRect form(MainForm());
    form.PrepareRectangle();
    form.SetRect(document->Width() - 1, document->Height() - 1,
                 RectExInit(last.Left, last.Right, last.Bottom, last.Top));
    if (form.exec() == QDialog::Accepted)
        document->SetSelectionRect(form.X1(), form.X2(), form.Y1(), form.Y2());
}

void TQZMasterModalCommand::DefineMacro() {
    if (DialogServices().DefineMacro) DialogServices().DefineMacro()->Execute(ActiveDocument());
}

// ---- Colour balance and colour curves ----

void TQZMasterModalCommand::ColorBalance(QWidget* owner, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || !document->IsColor() || !DialogServices().ColorBalance) return;
    if (DialogServices().ColorBalance()->ShowColorBalance(*document, owner)) document->CommitChange();
    else document->UpdateAllViews();
}

void TQZMasterModalCommand::ColorCurves(QWidget* owner, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || !document->IsColor() || !DialogServices().ColorCurves) return;
    TColorCurvesDialog* dialog = DialogServices().ColorCurves();
    if (!dialog->ShowColorCurves(*document, owner)) {
        document->UpdateAllViews();
        return;
    }
    document->SaveUndo();
    QCoreApplication::processEvents();
    SetHourglassCursor();
    TQImage& image = document->Image();
    const TColorChannelCurve red = dialog->Red(), green = dialog->Green(), blue = dialog->Blue();
    // The curves map each channel's levels onto 0 .. the data maximum, so the data keep their scale.
    const float range = image.Maximum;
    if (!image.IsMasked() ||
        !ApplyColorCurvesMasked(image, UndoImage(), red.Curve, range, red.Low, red.High, green.Low, green.High,
                                blue.Low, blue.High, green.Curve, blue.Curve))
        ApplyColorCurves(image, red.Curve, green.Curve, range, red.Low, red.High, green.Low, green.High, blue.Low,
                         blue.High, blue.Curve);
    document->UpdateDataRangeRounded();
    document->SetVisualization(dtLinear, 0, image.Maximum);
    document->CommitChange();
    SetDefaultCursor();
}

void TQZMasterModalCommand::WhiteBalance(QWidget* owner, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || !document->IsColor() || !DialogServices().WhiteBalance) return;
    TWhiteBalanceDialog* dialog = DialogServices().WhiteBalance();
    document->SaveUndo();
    if (dialog->ShowWhiteBalance(*document, owner) == 1) document->CommitChange();
    else RollBack(*document);
}

void TQZMasterModalCommand::DemosaicCMY(TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || document->IsColor() || !DialogServices().CmyDemosaic) return;
    TCmyDemosaicDialog* dialog = DialogServices().CmyDemosaic();
    if (dialog->Execute(document) != 1) return;
    std::unique_ptr<TVelmoDocument> result = CreateEmptyDocument(document->Width(), document->Height(), true, false);
    if (!result || !result->CreateView(document->GetZoom())) return;
    NameAfterSource(*result, *document, "C_");
    result->Image().Fill(0);
    dialog->CCDSynthesis(result->Image(), DemosaicInput(*document, dialog->HotPixels()));
    TVelmoDocument* shown = result.release();
    if (dialog->AdjustVisualization()) shown->VisualizeAuto();
    shown->UpdateAndShow();
    ColourFollowUps(MainForm(), *shown, dialog->ColorBalance(), dialog->ColorCurves());
}

void TQZMasterModalCommand::DemosaicRGB(QWidget* owner, TVelmoDocument* document) {
    if (!GivenOrActiveDocument(document) || document->IsColor() || !DialogServices().RgbDemosaic) return;
    TRgbDemosaicDialog* dialog = DialogServices().RgbDemosaic();
    if (dialog->Execute(document, owner) != 1) return;
    const int algorithm = dialog->GetAlgorithm();
    std::unique_ptr<TVelmoDocument> result = CreateDemosaicDocument(document->Image().Plane1(), algorithm);
    if (!result) return;
    dialog->ApplyDemosaic(result->Image(), DemosaicInput(*document, dialog->HotPixels()), false, false);
    if (dialog->ColorFringes() && result->IsColor()) ReduceColorFringes(result->Image(), nullptr);
    if (!result->CreateView(dialog->GetResultZoom())) return;
    NameAfterSource(*result, *document, DemosaicResultLetter(algorithm) + "_");
    dialog->CopyDisplayTo(result->Image());
    result->UpdateDataRange();
    TVelmoDocument* shown = result.release();
    shown->Show();
    shown->SetModified(true);
    ColourFollowUps(owner, *shown, dialog->ColorBalance(), dialog->ColorCurves());
}

void TQZMasterModalCommand::Trichromy(QWidget* mainForm) {
    if (!DialogServices().Trichromy) return;
    TTrichromyDialog* dialog = DialogServices().Trichromy();
    if (!dialog->ShowTrichromy(mainForm)) return;
    TVelmoDocument* reference = dialog->ReferenceDocument();
    std::unique_ptr<TVelmoDocument> result = CreateEmptyDocument(reference->Width(), reference->Height(), true, false);
    if (!result || !result->CreateView(0)) return;
    TQImage& image = result->Image();
    reference->Image().CopyPropertiesTo(image, true, true, true);
    image.WriteGeometry();
    image.Fill(0);
    dialog->CopyDisplayTo(image);
    dialog->Compose(image);
    if (dialog->ClampRange() && dialog->HasAllImages())
        ClampTrichromyRange(&dialog->Channel(0)->Image(), &dialog->Channel(1)->Image(), &dialog->Channel(2)->Image(),
                            image);
    if (dialog->ColorFringes()) ReduceColorFringes(image, nullptr);
    result->RoundPixels();
    result->AssignDefaultName(0);
    result->UpdateDataRange();
    TVelmoDocument* shown = result.release();
    shown->Show();
    shown->SetModified(true);
    ColourFollowUps(mainForm, *shown, dialog->ColorBalance(), dialog->ColorCurves());
}
