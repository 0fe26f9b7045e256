#pragma once
// The editor of the program's 15 x 15 convolution kernel: in convolution mode it previews the
// convolution of the document; in deconvolution mode it sets the point-spread function. The kernel
// is kept for the run (ConvolutionKernel.h); the two levels start without limit at every show.
#include "dialogs/filters/ConvolutionKernel.h"
#include "dialogs/uDialogServices.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

class TFormConvolution : public QDialog, public TKernelDialog {
    Q_OBJECT
public:
    explicit TFormConvolution(QWidget* parent = nullptr);

    // Binds the document and the mode; type 0..3 the deconvolution methods' captions, any other
    // "Convolution".
    void Prepare(TVelmoDocument& document, bool deconvolution, int type);
    bool Execute(TVelmoDocument& document, bool deconvolution, int type) override;
    bool ResultCurrent() const override { return resultCurrent_; }
    std::span<const float> Kernel() const override { return KernelStore().Kernel; }
    std::span<const uint8_t> KernelUsed() const override { return KernelStore().KernelUsed; }
    float MaxConvolutionLevel() const override { return KernelStore().MaxConvolutionLevel; }
    float MinDeconvolutionLevel() const override { return KernelStore().MinDeconvolutionLevel; }

    void ButResetClick();
    void ButGaussClick();
    void ButRotateClick();
    void ButPsfClick();
    void ButLevelClick();
    void ButPreviewClick();
    void ButCompareClick();
    void ButOpenClick();
    void ButSaveClick();
    void ButOkClick();
    void ButHelpClick();
    void done(int result) override;

    QTableWidget* ValGrid() const { return grid_; }
    QPushButton* ButLevel() const { return butLevel_; }
    QPushButton* ButPreview() const { return butPreview_; }
    QPushButton* ButCompare() const { return butCompare_; }
    bool ShowingResult() const { return showingResult_; }
    TKernelGrid GridTexts() const;
    void SetGridTexts(const TKernelGrid& texts);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The grid into the kernel storage and the scratch plane.
    void ReadGrid();
    void FitCells();

    TVelmoDocument* document_ = nullptr;
    bool deconvolution_ = false;
    bool resultCurrent_ = false;
    bool showingResult_ = false;
    QTableWidget* grid_;
    QPushButton* butLevel_;
    QPushButton* butPreview_;
    QPushButton* butCompare_;
};
