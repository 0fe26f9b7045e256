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
