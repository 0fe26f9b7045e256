#pragma once
// The rendered view of a document on the whole screen, at a zoom level of its own that the next
// full-screen view starts with. The mouse pans and zooms, keys scroll, zoom and step the display
// levels; a click on the black margin, Escape or Space closes it.
#include "views/ImaPanelRules.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QMenu;
class TDragger;
class TImaPanel;
class TVelmoDocument;

// The program-wide full-screen zoom level, 0 at start.
int FullScreenZoom();
void SetFullScreenZoom(int level);

// Numpad + (107) below 5 zooms in, Numpad - (109) above -2 zooms out; other keys keep the level.
int FullScreenZoomAfterKey(int level, int key);
// Left/Up (37/38) scroll back by 2 image pixels, not below 0; Right/Down (39/40) forward by 2,
// not beyond the image size less the box size in image pixels. Other keys keep the position.
TPanelPoint FullScreenScrollAfterKey(int key, TPanelPoint scroll, int imageWidth, int imageHeight, int boxWidth,
                                     int boxHeight, int scale48);

class TFormFullScreen : public QDialog {
    Q_OBJECT
public:
    explicit TFormFullScreen(QWidget* parent = nullptr);
    ~TFormFullScreen() override;

    void SetDocument(TVelmoDocument* document) { document_ = document; }
    TImaPanel* ImPanel() const { return imPanel_; }
    QMenu* PopupMenu() const { return popupMenu_; }
    bool Ready() const { return ready_; }

    // Keys with the ss* shift state, by their virtual key codes.
    void FormKeyDown(int key, uint32_t shift);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void ZoomItemClick(int level);
    void Zoom(int level);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

    TVelmoDocument* document_ = nullptr;
    std::unique_ptr<TDragger> gesture_;
    bool gestureIsPan_ = false;
    bool ready_ = false;
    TImaPanel* imPanel_;
    QMenu* popupMenu_;
};

// Shows the document's view modally on the whole screen.
void ShowFullScreen(TVelmoDocument& document);
