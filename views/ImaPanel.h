#pragma once
// The scrollable, zoomable view of an image (TImaPanel): a paint box between two light scroll
// bars, reporting its mouse in image pixels (row 0 at the bottom), with the overlay primitives of
// the image window and the mouse tools. THandlePanel is a plain paint surface with key and mouse
// events.
//
// Painting happens only inside paint events: OnPBoxPaint receives the painter of the paint box,
// and the drawing primitives take that painter. Rubber bands and frames that move with the mouse
// are kept as XOR shapes by the panel and painted over everything else at every repaint; their
// owners replace their group of shapes as a whole (an empty list removes them).
#include "views/ImaPanelRules.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class TBitmap;
class TQImage;
class THFastBar;
class TVFastBar;
class TImaPanel;

// The paint box of the panel; its events go to the panel.
class TImaPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TImaPaintBox(TImaPanel* panel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TImaPanel* panel_;
};

// The owners of XOR shapes: the feedback of a running mouse gesture and the brush marker.
enum class TXorGroup { Feedback, BrushMarker };

class TImaPanel : public QWidget {
    Q_OBJECT
public:
    explicit TImaPanel(QWidget* parent = nullptr);

    // Events of the paint box; mouse positions are image pixels.
    std::function<void(QPainter& painter)> OnPBoxPaint;
    std::function<void(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y)> OnPBoxMouseMove;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)> OnPBoxMouseDown;
    std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y)> OnPBoxMouseUp;
    // A click on the panel itself, outside the paint box and the bars.
    std::function<void()> OnClick;

    TImaPaintBox* PaintBox() const { return paintBox_; }
    THFastBar* HBar() const { return hBar_; }
    TVFastBar* VBar() const { return vBar_; }
    const TImaPanelGeometry& Geometry() const { return geometry_; }

    int ImageWidth() const { return geometry_.ImageWidth(); }
    int ImageHeight() const { return geometry_.ImageHeight(); }
    int ScrollX() const { return geometry_.ScrollX(); }
    int ScrollY() const { return geometry_.ScrollY(); }
    int PreviousZoom() const { return geometry_.PreviousZoom(); }

    void StoreGeometry(int width, int height, int level) { geometry_.StoreGeometry(width, height, level); }
    void SetImageSize(int width, int height, int level);
    void SetZoom(int level);
    int GetZoom() const { return geometry_.ZoomLevel(); }
    int ZoomScale48() const { return geometry_.Scale(); }
    int ZoomPercent() const { return ::ZoomPercent(geometry_.ZoomLevel()); }
    void ZoomIn() { SetZoom(GetZoom() + 1); }
    void ZoomOut() { SetZoom(GetZoom() - 1); }
    void UpdateLayout();
    void ScrollTo(int x, int y, bool relative, bool always);
    void SetLinkOffset(int x, int y) { geometry_.SetLinkOffset(x, y); }

    TPanelPoint ScreenToImage(int x, int y) const { return geometry_.ScreenToImage(x, y); }
    TPanelPoint ImageToScreen(int x, int y) const { return geometry_.ImageToScreen(x, y); }
    TPanelPoint ImageToScreenF(double x, double y) const { return geometry_.ImageToScreenF(x, y); }
    TPanelPoint CenterInImage() const { return geometry_.CenterInImage(); }
    TPanelRect ImageRectToScreen(int x1, int y1, int x2, int y2) const {
        return geometry_.ImageRectToScreen(x1, y1, x2, y2);
    }

    // Drawing on the paint box's painter, in image pixels.
    // Dotted grey, or dotted red in XOR.
    void DrawImageLine(QPainter& painter, int x1, int y1, int x2, int y2, bool xorMode) const;
    // A line with the painter's pen.
    void DrawLine(QPainter& painter, int x1, int y1, int x2, int y2) const;
    // A dotted frame (or the ellipse inscribed in it) around the image pixels between the corners.
    void DrawImageFrame(QPainter& painter, int x1, int y1, int x2, int y2, bool ellipse, bool xorMode) const;
    void DrawShape(QPainter& painter, const TPanelShape& shape, bool xorMode) const;
    // The visible part of a full-size bottom-up bitmap into the paint box at (dx, dy), scaled to the
    // zoom, smoothed on request. False when the bitmap has nothing to show there.
    bool BlitBitmap(QPainter& painter, const TBitmap& bitmap, int dx, int dy, bool smooth);
    // The visible part of an image into the paint box, rendered at the zoom straight from its
    // planes: the same pixels as BlitBitmap of its full-size rendering. The rendering is kept for
    // the next repaints until the view, the image or stamp change. False when nothing shows.
    bool ShowImage(QPainter& painter, const TQImage& image, bool smooth, uint64_t stamp);

    void SetXorShapes(TXorGroup group, std::vector<TPanelShape> shapes);
    const std::vector<TPanelShape>& XorShapes(TXorGroup group) const {
        return xorShapes_[static_cast<size_t>(group)];
    }

    bool ShowBars() const { return showBars_; }
    // Takes effect at the next layout.
    void SetShowBars(bool on) { showBars_ = on; }
    bool DebugBeep() const { return debugBeep_; }
    void SetDebugBeep(bool on) { debugBeep_ = on; }
    uint32_t Color() const { return color_; } // 0x00BBGGRR
    void SetColor(uint32_t bgr);
    bool BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TImaPaintBox;
    void PaintBoxContents(QPainter& painter);
    void ApplyGeometry();
    void BarMoved(bool horizontal);

    TImaPanelGeometry geometry_;
    TImaPaintBox* paintBox_;
    THFastBar* hBar_;
    TVFastBar* vBar_;
    std::array<std::vector<TPanelShape>, 2> xorShapes_;
    // What shown_ holds a rendering of, for ShowImage.
    struct TShownView {
        const TQImage* Image = nullptr;
        uint64_t Stamp = 0;
        int ScrollX = 0, ScrollY = 0, Zoom = 0, BoxWidth = 0, BoxHeight = 0, Width = 0, Height = 0;
        bool Smooth = false;
        uint32_t Color = 0;
        bool operator==(const TShownView&) const = default;
    };

    // Moves the picture of the last view by the scroll from it to view and renders only the strips
    // that came into view; false, nothing changed, where the samples do not simply move.
    bool ReuseScrolledView(const TQImage& image, const TShownView& view, const TViewSamples& samples);

    QImage shown_; // the displayed copy of the visible part of the last blitted bitmap or image
    std::optional<TShownView> shownView_;
    TViewSamples shownSamples_;
    uint32_t color_;
    bool showBars_ = true;
    bool debugBeep_ = false;
    bool bevelOuter_ = true;
    bool pressed_ = false;
};

class THandlePanel : public QWidget {
    Q_OBJECT
public:
    explicit THandlePanel(QWidget* parent = nullptr);

    bool EraseBackground() const { return eraseBackground_; }
    void SetEraseBackground(bool on);

    std::function<void(QPainter& painter)> OnPaint;
    std::function<void()> OnClick;
    std::function<void(QKeyEvent* event)> OnKeyDown;
    std::function<void(QKeyEvent* event)> OnKeyUp;
    // The typed text of a key press, when it has one.
    std::function<void(const QString& text)> OnKeyPress;
    std::function<void(QMouseEvent* event)> OnMouseDown;
    std::function<void(QMouseEvent* event)> OnMouseMove;
    std::function<void(QMouseEvent* event)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Tab and Backtab come to the key events too.
    bool focusNextPrevChild(bool) override { return false; }
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool eraseBackground_ = false;
    bool pressed_ = false;
};
