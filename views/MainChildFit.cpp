// Sizes of the image window and its zoom, and the resampling of its image.
#include "views/MainChild.h"

#include "core/ImaColor.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/IPTransform.h"
#include "views/ImaPanel.h"
#include "views/MainChildRules.h"
#include "views/MaskOutline.h"
#include "views/VelmoDocument.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>

#include <stdexcept>

namespace {
constexpr int MaxSide = 20000;

// A new image of that size with the document image's colour mode and properties; none, after the
// out-of-memory box, when it cannot be made.
std::unique_ptr<TQImage> NewImageLike(const TQImage& image, int width, int height) {
    // The unique_ptr frees the half-made image when Allocate throws, and callers stop on null with
    // the document still holding its old image.
    auto result = std::make_unique<TQImage>();
    try {
        result->Allocate(width, height, image.IsColor());
    } catch (const EImageOutOfMemory&) {
        ShowOutOfMemoryMessage();
        return nullptr;
    }
    image.CopyPropertiesTo(*result, true, true, false);
    return result;
}
} // namespace

// Asks the main window first, then the MDI area's viewport, then the primary screen; 1024 x 768
// serves when there is no screen.
void TMainChild::MdiClientSize(int& width, int& height) const {
    if (const TMainWindowHooks* main = DocumentServices().MainWindow) {
        main->GetClientSize(width, height);
        return;
    }
    if (const QMdiArea* area = mdiArea()) {
        width = area->viewport()->width();
        height = area->viewport()->height();
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableSize() : QSize(1024, 768);
    width = room.width();
    height = room.height();
}

// Before the window is shown the waiting size counts, so FitToWindow and FitToImageOut work with
// the size that was asked for.
QSize TMainChild::ClientSize() const {
    if (!isVisible() && pendingClient_) return *pendingClient_;
    return client_->size();
}

// The frame of a child window is known only once it is shown: until then the size waits.
void TMainChild::SetClientSize(int width, int height) {
    if (!isVisible()) {
        pendingClient_ = QSize(width, height);
        return;
    }
    pendingClient_.reset();
    // The outer size is the wanted client size plus the frame: a 420 x 330 window around a 400 x
    // 300 client has a 20 x 30 frame, so asking for 600 x 500 resizes to 620 x 530.
    resize(QSize(width, height) + (size() - client_->size()));
}

void TMainChild::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    // The window counts as visible by now, so this call resizes at once and clears the waiting
    // size.
    if (pendingClient_) SetClientSize(pendingClient_->width(), pendingClient_->height());
}

// Throws without a document or when the raster cannot be had, so callers must be ready to catch.
// The zoom goes to the panel before ZoomScale48() is read, because the window size depends on it.
void TMainChild::SetGuiDims(int zoom) {
    if (!document_) throw std::runtime_error("ADocument is null");
    const int width = document_->Width(), height = document_->Height();
    if (fullRaster_ && !bmpImage_.SetSize(width, height, TPixelFormat::pf32bit)) throw EImageOutOfMemory();
    imPanel_->StoreGeometry(width, height, zoom);
    int roomWidth = 0, roomHeight = 0;
    MdiClientSize(roomWidth, roomHeight);
    const TClientSize size = GuiClientSize(width, height, imPanel_->ZoomScale48(), StatusPanelHeight, roomWidth,
                                           roomHeight, Options().Run.CascadeIndex);
    SetClientSize(size.Width, size.Height);
    // The same window size gives no resize event, yet the image may have changed.
    imPanel_->UpdateLayout();
}

// SetGuiDims reads the same cascade index that this advances, so a window must be sized before it
// is placed to have both done with one step. The index wraps from 6 to 0.
void TMainChild::SetStartupPosition() {
    if (IsMaximised()) return;
    int& cascade = Options().Run.CascadeIndex;
    int roomWidth = 0, roomHeight = 0;
    MdiClientSize(roomWidth, roomHeight);
    const TWindowPlace place = CascadePlace(cascade, width(), height(), roomWidth, roomHeight);
    move(place.Left, place.Top);
    cascade = (cascade + 1) % 7;
}

void TMainChild::FitToWindow() {
    if (!document_) return;
    const QSize client = ClientSize();
    SetZoom(FitToWindowLevel(client.width(), client.height(), StatusPanelHeight, document_->Width(),
                             document_->Height()));
}

void TMainChild::FitToImage() {
    if (!document_ || IsMaximised()) return;
    int roomWidth = 0, roomHeight = 0;
    MdiClientSize(roomWidth, roomHeight);
    const TClientSize size = FittedClientSize(document_->Width(), document_->Height(), GetZoom48th(),
                                              StatusPanelHeight, roomWidth, roomHeight, x(), y());
    SetClientSize(size.Width, size.Height);
}

void TMainChild::FitToImageIn() {
    if (Options().Image.ZoomFitToImage && GetWindowState() == wsNormal) FitToImage();
}

void TMainChild::FitToImageOut() {
    if (!document_ || !Options().Image.ZoomFitToImage || GetZoom() > 0 || GetWindowState() != wsNormal) return;
    const QSize client = ClientSize();
    if (ImageSmallerThanClient(document_->Width(), document_->Height(), GetZoom48th(), StatusPanelHeight,
                               client.width(), client.height()))
        FitToImage();
}

// Sides from 1 to 20000 are taken; 20001 x 100 is ignored without a message, and so is the present
// size, which spares a needless resampling.
void TMainChild::AutoResize(int x, int y) {
    if (!document_ || x > MaxSide || y > MaxSide || x < 1 || y < 1) return;
    if (x == document_->Width() && y == document_->Height()) return;
    TQImage& old = document_->Image();
    std::unique_ptr<TQImage> image = NewImageLike(old, x, y);
    if (!image) return;
    {
        // A resampling of a macro step runs without the wait window and cannot be stopped.
        const TScopedProgressHandler quiet([](int, int, int, int) { return true; });
        ResizeImage(*image, old, rtBilinear);
    }
    image->GetMask().SetModified();
    TakeResampledImage(std::move(image));
}

// Integer division drops an odd row or column from the size: 101 x 75 becomes 50 x 37. An image
// one pixel wide or high would come to 0 and is left alone.
void TMainChild::AutoBinning22() {
    if (!document_) return;
    const int width = document_->Width() / 2, height = document_->Height() / 2;
    if (width < 1 || height < 1) return;
    TQImage& old = document_->Image();
    std::unique_ptr<TQImage> image = NewImageLike(old, width, height);
    if (!image) return;
    BinImage(*image, old, 2);
    TakeResampledImage(std::move(image));
}

// References to the document's old image, such as the callers' old, must not be used after this.
void TMainChild::TakeResampledImage(std::unique_ptr<TQImage> image) {
    // Freeing the old image must leave the undo image alone.
    document_->Image().SetId(0);
    document_->SetImage(std::move(image));
    TQImage& taken = document_->Image();
    taken.CalcMinMax();
    taken.WriteGeometry();
    maskEdgePoints_.reset();
    // The new image is already in the document here, so a failure costs just the window sizing:
    // the box is shown and the views are still updated.
    try {
        SetGuiDims(GetZoom());
    } catch (const std::exception&) {
        ShowOutOfMemoryMessage();
    }
    document_->UpdateAllViews();
}
