#pragma once
// The live filter commands: each opens its modeless preview dialog on a prepared document (an
// undo copy made, the outside value applied), one dialog at a time.
class TVelmoDocument;

class TQZMasterLiveFilter {
public:
    // A live dialog (or the mosaic, histogram stretch or paste-into dialog) is open.
    static bool IsAnyOpen();
    // The document to work on, duplicated when the options ask, with its undo copy; none without
    // a document or while a live dialog is open.
    TVelmoDocument* PrepareDocument(TVelmoDocument* document);

    // Each on the given document, or the active one.
    void Gradient(TVelmoDocument* document = nullptr);
    void LarsonSekanina(TVelmoDocument* document = nullptr);
    void DDP(TVelmoDocument* document = nullptr);
    void LowHighPass(bool high, TVelmoDocument* document = nullptr);
    void UnsharpMask(TVelmoDocument* document = nullptr);
    void Denoise(TVelmoDocument* document = nullptr);
    void Gauss(TVelmoDocument* document = nullptr);
    void HotPixels(TVelmoDocument* document = nullptr);
    void Formula(TVelmoDocument* document = nullptr);
    // Refused without stars in the document's list.
    void CompressStars(TVelmoDocument* document = nullptr);
    void Saturation(TVelmoDocument* document = nullptr);

    void Isophotes(TVelmoDocument* document = nullptr);
    // The internal image clipboard into the image, centred at (x, y) or, negative, where the
    // dialog chooses; the system clipboard's picture is read first when it is not this program's.
    void PasteIntoImage(int x = -1, int y = -1, TVelmoDocument* document = nullptr);

private:
    template <class TForm, class... TArgs> void Open(TVelmoDocument* document, TArgs... args);
};
