#pragma once
// The mouse gestures on an image panel (TDragger and its kinds). The window that owns the panel
// creates a gesture on a press, hands it every further press, move and release in image pixels
// with the ss* shift state, and frees it once IsFinished holds after a release. Rubber bands go to
// the panel as its feedback XOR shapes.
#include "core/Img32.h"
#include "views/ImaPanelRules.h"
#include "views/MouseToolsRules.h"

#include <Qt>

#include <cstdint>
#include <memory>
#include <string>

class TBitmap;
class TImaPanel;
class TVelmoDocument;

class TDragger {
public:
    virtual ~TDragger() = default;

    virtual void AutoScroll(int x, int y);
    virtual void Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y);
    virtual void MouseDown(int x, int y, uint32_t shift);
    virtual void MouseMove(int x, int y, uint32_t shift) = 0;
    virtual void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift);
    virtual void DrawFeedback() {}
    virtual bool IsClick() const = 0;
    virtual std::string StatusText() const { return {}; }
    virtual bool IsFinished() const { return true; }

    uint16_t ScrollKeyH() const { return scrollKeyH_; }
    uint16_t ScrollKeyV() const { return scrollKeyV_; }
    uint16_t ScrollShift() const { return scrollShift_; }
    TDragPoint StartPoint() const { return startPoint_; }
    TDragPoint LastPoint() const { return lastPoint_; }
    float Moved() const { return moved_; }
    bool DoubleClicked() const { return doubleClicked_; }

protected:
    TDragPoint ScreenOf(int x, int y) const;
    // The mouse in paint-box pixels.
    TDragPoint MouseOnBox() const;
    void UpdateMoved(TDragPoint screen);
    void UpdateMenus();

    TImaPanel* panel_ = nullptr;
    TVelmoDocument* document_ = nullptr;
    int startZoom_ = 0;
    float moved_ = 0;
    TDragPoint pressPoint_;
    TDragPoint startPoint_;
    TDragPoint lastPoint_;
    TDragPoint startScroll_;
    bool doubleClicked_ = false;
    TDragPoint lastScreen_;
    uint16_t scrollKeyH_ = 0;
    uint16_t scrollKeyV_ = 0;
    uint16_t scrollShift_ = 0;
};

class TDraggerPan : public TDragger {
public:
    void Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) override;
    void MouseDown(int x, int y, uint32_t shift) override;
    void MouseMove(int x, int y, uint32_t shift) override;
    void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift) override;
    bool IsClick() const override { return moved_ < 4; }
};

class TDraggerZoom : public TDragger {
public:
    void Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) override;
    void MouseDown(int x, int y, uint32_t shift) override;
    void MouseMove(int x, int y, uint32_t shift) override;
    void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift) override;
    bool IsClick() const override { return false; }

private:
    int lastZoomY_ = 0;
};

class TDraggerRect : public TDragger {
public:
    void Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) override;
    void MouseMove(int x, int y, uint32_t shift) override;
    void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift) override;
    void DrawFeedback() override;
    bool IsClick() const override { return moved_ < 4; }
    std::string StatusText() const override;

protected:
    void SetFeedback(TPanelShapeKind kind);
    // A drag while points are marked only removes them.
    void RemovePointsInsteadOfSelecting();
};

class TDraggerLine : public TDraggerRect {
public:
    void MouseMove(int x, int y, uint32_t shift) override;
    void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift) override;
    void DrawFeedback() override;
    std::string StatusText() const override;
};

// A polygon by clicks or by dragging (a point every 4 screen pixels). The polygon fixed so far is
// for the window to draw (dotted grey) in its paint; the rubber band is feedback.
class TDraggerPath : public TDraggerLine {
public:
    void Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) override;
    void MouseDown(int x, int y, uint32_t shift) override;
    void MouseMove(int x, int y, uint32_t shift) override;
    void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift) override;
    void DrawFeedback() override;
    bool IsClick() const override { return false; }
    bool IsFinished() const override { return finished_; }
    std::string StatusText() const override { return PathStatusText(points_.Count()); }
    const TPathPoints& Points() const { return points_; }

private:
    bool finished_ = false;
    bool buttonDown_ = false;
    int dragCounter_ = 0;
    double doubleClickLimit_ = 0;
    TPathPoints points_{{0, 0}};
};

// Moves the mask by the drag; the window draws the outline shifted by DraggerDelta meanwhile.
class TDraggerMove : public TDragger {
public:
    void Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) override;
    void MouseMove(int x, int y, uint32_t shift) override;
    void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift) override;
    void DrawFeedback() override;
    bool IsClick() const override { return false; }
    std::string StatusText() const override;
};

// Paints into the window's view bitmap (tagged pixels), taken into the mask on release.
class TDraggerBrush : public TDragger {
public:
    void Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) override;
    void MouseDown(int x, int y, uint32_t shift) override;
    void MouseMove(int x, int y, uint32_t shift) override;
    void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift) override;
    bool IsClick() const override { return false; }

private:
    TBitmap* ViewBitmap() const;

    std::unique_ptr<TImg32> raster_;
    TDragPoint lastBrush_;
};

// A click fills the region around the pixel; a double click clears the mask.
class TDraggerFill : public TDragger {
public:
    void MouseDown(int x, int y, uint32_t shift) override;
    void MouseMove(int x, int y, uint32_t shift) override;
    void MouseUp(int x, int y, Qt::MouseButton button, uint32_t shift) override;
    bool IsClick() const override { return moved_ < 4; }
};

// Moves the selected annotation, or one of its corners when the press grabbed it.
class TDraggerAnnotate : public TDragger {
public:
    void Start(TImaPanel* panel, TVelmoDocument* document, uint32_t shift, int x, int y) override;
    void MouseDown(int x, int y, uint32_t shift) override;
    void MouseMove(int x, int y, uint32_t shift) override;
    bool IsClick() const override { return moved_ < 4; }
    int Corner() const { return corner_; }

private:
    TAnnotRect startRect_;
    int corner_ = 0;
};

enum : int {
    dkPan = 0,
    dkZoom = 1,
    dkRect = 2,
    dkLine = 3,
    dkPath = 4,
    dkMove = 5,
    dkBrush = 6,
    dkFill = 7,
    dkAnnotate = 8,
};

// A new gesture of that kind; none for a kind without one.
std::unique_ptr<TDragger> CreateDragger(int kind);
// LastPoint - StartPoint: how far a mask move has gone.
TDragPoint DraggerDelta(const TDragger& dragger);
