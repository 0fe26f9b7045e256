#pragma once
// The windows that show a document, as the document sees them: the image window and the tool
// windows (zoom, histogram, star list, header, 3-D view). The window layer implements these and
// registers the factory of image windows; the document never includes a window header, so it
// builds and is tested before the windows exist.
#include <cstdint>

class TBitmap;
class TQPalette;
class TVelmoDocument;

// Keyboard and mouse state handed with keys and wheel turns.
enum : uint32_t {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
};

enum : int { kKeyPageUp = 33, kKeyPageDown = 34 };

// Window states of the image window.
enum : int { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// What every window of a document offers.
class TDocumentWindow {
public:
    virtual ~TDocumentWindow() = default;
    // The document the window shows, or none once it has let go of it.
    virtual TVelmoDocument* Document() const = 0;
    virtual bool IsActiveWindow() const = 0;
    virtual void BringToFront() = 0;
    // Closes the window; a tool window clears its own link in the document while it closes.
    virtual void CloseWindow() = 0;
};

// The image window of a document. Once the document has it, the window owns the document and
// frees it when the window is destroyed.
class TImageView : public TDocumentWindow {
public:
    virtual void SetDocument(TVelmoDocument* document) = 0;
    // Sizes the full-size bitmap and the window for a zoom level; throws when memory is short.
    virtual void SetGuiDims(int zoom) = 0;
    // Frees a window that was never shown (its document link already cleared).
    virtual void Release() = 0;

    virtual void UpdateTitle() = 0;
    virtual void UpdateTitleAsSelected() = 0;
    virtual void SetStartupPosition() = 0;
    virtual void ShowWindow() = 0;
    virtual void SetWindowState(int state) = 0;
    virtual int GetWindowState() const = 0;

    // Renders the image anew, then repaints.
    virtual void RedrawFromImage() = 0;
    // Repaints from the rendered bitmap with all overlays.
    virtual void DrawView() = 0;
    virtual void DrawBmp(const TBitmap& bitmap, int dx, int dy) = 0;
    virtual void DrawNE() = 0;
    virtual void DrawAllStars() = 0;
    virtual void FlashCross(int x, int y) = 0;
    virtual bool NeedDeleteFlash() const = 0;
    virtual void SetNeedDeleteFlash(bool flag) = 0;

    // Zoom levels -7..7; 48ths: 48 is one screen pixel per image pixel.
    virtual void SetZoom(int level) = 0;
    virtual int GetZoom() const = 0;
    virtual int GetZoom48th() const = 0;
    virtual void FitToImageIn() = 0;
    virtual void FitToImageOut() = 0;

    virtual void FormKeyDown(int key, uint32_t shift) = 0;
    // The image pixel at the centre of the window.
    virtual void PointOfCenter(int& x, int& y) const = 0;
    virtual TBitmap* IconBitmap() = 0;
    virtual TBitmap* ViewBitmap() = 0;
};

class TZoomView : public TDocumentWindow {
public:
    // Extracts its area from the image anew.
    virtual void Refresh() = 0;
    virtual void TakePalette(const TQPalette& palette) = 0;
    // The image window re-centres the zoom on its mouse moves only while this counter, which it
    // decreases on each move, is below 0; a new star holds the zoom on it for a few moves.
    virtual int& FollowCounter() = 0;
    virtual void SetCenter(int x, int y) = 0;
    // The keys the image window passes on (Enter, End, the arrows, "B").
    virtual void FormKeyDown(int key, uint32_t shift) = 0;
};

class THistogramView : public TDocumentWindow {
public:
    virtual void Refresh() = 0;
};

class TStarsView : public TDocumentWindow {
public:
    virtual void RefreshGrid() = 0;
    virtual void RefreshCaption() = 0;
    // Called on every mouse move over the image: the star there becomes the current row.
    virtual void SelectStarAt(int x, int y) = 0;
    // Whether the image window draws star marks ("Mark stars").
    virtual bool MarkStars() const = 0;
};

class THeaderView : public TDocumentWindow {
public:
    virtual bool TextEdited() const = 0;
    virtual void StoreToImage() = 0;
};

class T3dView : public TDocumentWindow {
public:
    virtual void Refresh() = 0;
    // Centres the view on that image pixel.
    virtual void SetCentre(int x, int y) = 0;
};

// Made by the window layer; the image window is created owned by the application.
class TDocumentViewFactory {
public:
    virtual ~TDocumentViewFactory() = default;
    virtual TImageView* CreateImageView() = 0;
};

// The registered factory (none at start); returns the previous one.
TDocumentViewFactory* RegisterDocumentViewFactory(TDocumentViewFactory* factory);
TDocumentViewFactory* DocumentViewFactory();
