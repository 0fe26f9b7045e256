#pragma once
// The commands that show a modal dialog and then commit the document or roll it back. The
// dialogs come through DialogServices(); a command whose dialog is not installed does nothing.
#include <memory>

class QWidget;
class TPixelEditorDialog;
class TTwoImageDialog;
class TVelmoDocument;

class TQZMasterModalCommand {
public:
    TQZMasterModalCommand();
    ~TQZMasterModalCommand();

    // Pixel (kAskValue, kAskValue): the first mark's pixel, else asked.
    void EditPixels(int x, int y, TVelmoDocument* document);
    void Mosaic(TVelmoDocument* document, TVelmoDocument* second);
    void Merge(TVelmoDocument* document, TVelmoDocument* second);
    void Blink2(TVelmoDocument* document, TVelmoDocument* second, bool automatic);
    void Convolution(TVelmoDocument* document);
    // 0 maximum entropy, 1 Richardson-Lucy, 2 Van Cittert, 3 Wiener.
    void Deconvolution(int method, TVelmoDocument* document);
    void RemoveBlooming(TVelmoDocument* document);
    void SelectPoint(TVelmoDocument* document);

    // The image mixed with a second one by two weights; starts as their plain average.
    void WeightedAverage(TVelmoDocument* document, TVelmoDocument* second);
    // The reference is chosen when not given.
    void Align(TVelmoDocument* document, TVelmoDocument* reference = nullptr);
    // The active image with two chosen ones.
    void Blink3();
    // True when the stretch dialog opened (the caller then holds the menu bar off).
    bool HistogramStretch(TVelmoDocument* document);
    void Print(TVelmoDocument* document);
    void SelectRectangle(TVelmoDocument* document);
    void DefineMacro();
    // Colour balance and colour curves, on colour images only; the dialogs are centred on owner.
    void ColorBalance(QWidget* owner, TVelmoDocument* document);
    void ColorCurves(QWidget* owner, TVelmoDocument* document);
    // The colour commands: white balance of a colour image, the two demosaics of a grey one into a
    // new colour document, and the trichromy of three grey images into a new one.
    void WhiteBalance(QWidget* owner, TVelmoDocument* document);
    void DemosaicCMY(TVelmoDocument* document);
    void DemosaicRGB(QWidget* owner, TVelmoDocument* document);
    void Trichromy(QWidget* mainForm);

private:
    std::unique_ptr<TPixelEditorDialog> pixelEditor_;
    std::unique_ptr<TTwoImageDialog> merge_;
};
