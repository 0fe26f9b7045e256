#pragma once
// The zoom window of a document: a small area about a centre pixel, magnified 2 to 16 times, with
// its own copy of the pixels and its own palette, a pointer mark, the area's statistics and, in
// the circle and annulus modes, an aperture measurement of the centre with its rings tinted.
// The centre follows the mouse over the image window; arrows move it, Enter adds a star there.
#include "core/LibBitmap.h"
#include "views/DocumentViews.h"
#include "views/FormZoomRules.h"

#include <QMdiSubWindow>

#include <memory>
#include <string>

class QLabel;
class QMenu;
class QToolButton;
class TQImage;

// The apertures and window size every zoom window of a run starts with (-1: not yet set; the
// first window takes the star options' apertures).
struct TZoomSettings {
    double R1 = -1;
    double R2 = -1;
    double R3 = -1;
    int Width = -1;
    int Height = -1;
};
TZoomSettings& ZoomSettings();

class TFormZoom : public QMdiSubWindow, public TZoomView {
    Q_OBJECT
public:
    explicit TFormZoom(QWidget* parent = nullptr);
    ~TFormZoom() override;

    // TDocumentWindow
    TVelmoDocument* Document() const override { return document_; }
    bool IsActiveWindow() const override;
    void BringToFront() override;
    void CloseWindow() override { close(); }
    // TZoomView
    void Refresh() override { SetCenter(center_.X, center_.Y); }
    void TakePalette(const TQPalette& palette) override;
    int& FollowCounter() override { return followCounter_; }
    void SetCenter(int x, int y) override;
    void FormKeyDown(int key, uint32_t shift) override;

    void SetDocument(TVelmoDocument* document) { document_ = document; }
    void SetTitle(const std::string& name);

    int Factor() const { return factor_; }
    int PointerMode() const { return pointerMode_; }
    TZoomPoint Center() const { return center_; }
    TZoomPoint AreaOrigin() const { return areaOrigin_; }
    int AreaWidth() const { return layout_.AreaWidth; }
    int AreaHeight() const { return layout_.AreaHeight; }
    float KeptBackground() const { return keptBackground_; }
    void SetKeptBackground(float level) { keptBackground_ = level; }
    const TBitmap& AreaBitmap() const { return areaBitmap_; }
    const TQImage& AreaImage() const { return *areaImage_; }
    QLabel* LabStat() const { return labStat_; }
    QWidget* ZPBox() const { return zpBox_; }
    QMenu* PopupMenu() const { return popupMenu_; }
    QToolButton* ButAutoCntr() const { return butAutoCntr_; }
    // The client area: the paint box above the status panel.
    void SetClientSize(int width, int height);
    // The design client size, or the size the last zoom window had; after placing.
    void SetStartSize();

    void ButUpClick();
    void ButDownClick();
    // Pointer modes of the menu: 0 none, 1 cross, 2 dot (3 and 4 ask for their apertures).
    void SetPointerMode(int mode);
    void Circle1Click();
    void Annulus1Click();
    void Background1Click();
    void NewImage1Click();
    void Copy1Click();
    void Print1Click();

    static constexpr int StatusPanelHeight = 16;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormResize();
    void PaintBox();
    void BotPanelResize();
    void MouseDown(Qt::MouseButton button, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y, const QPoint& global);
    void UpdateCaption();
    void WriteStatistics();
    void MeasureCenter();
    void DrawPointer();
    // The background at the centre from a trial star; false when it cannot be measured.
    bool MeasureBackground(float& level) const;
    void SetPalette(int kind, int bands);
    void PopupMenuPopup();

    TVelmoDocument* document_ = nullptr;
    bool closing_ = false;
    bool busy_ = false;
    std::unique_ptr<TQImage> areaImage_;
    TBitmap areaBitmap_{16, 16};
    int factor_ = 4;
    int followCounter_ = -1;
    int pointerMode_ = zpCross;
    TZoomPoint center_{-9999, -9999};
    TZoomLayout layout_;
    TZoomPoint areaOrigin_;
    float keptBackground_ = 0;
    TZoomPoint measured_;
    TZoomPoint dragStart_;
    TZoomPoint dragCenter_;
    bool dragging_ = false;
    std::string titleText_;
    QWidget* client_;
    QWidget* zpBox_;
    QWidget* botPanel_;
    QLabel* labStat_;
    QToolButton* butAutoCntr_;
    QToolButton* butUp_;
    QToolButton* butDown_;
    QMenu* popupMenu_;
    QAction* background1_;
    QAction* newImage1_;
};

// Opens the document's zoom window, or brings the open one to front; none does nothing.
TFormZoom* ShowZoomView(TVelmoDocument* document);
