#pragma once
// What the colour balance and colour curves dialogs share on screen: the paint box of a histogram
// panel, which shows the panel's bitmap and hands its mouse events to the form; the scale labels
// written into such a bitmap; and the row of buttons.
#include "dialogs/colour/ColourHistogram.h"

#include <QWidget>

#include <functional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class TBitmap;

class TColourPanelBox : public QWidget {
    Q_OBJECT
public:
    TColourPanelBox(QWidget* parent, const char* name);

    // Not owned; shown as it is at every repaint.
    void SetPicture(const TBitmap* picture) { picture_ = picture; }

    std::function<void(QMouseEvent&)> Pressed;
    std::function<void(QMouseEvent&)> Moved;
    std::function<void(QMouseEvent&)> Released;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const TBitmap* picture_ = nullptr;
};

// The ticks' labels at (x - 4, top) in Arial of that size and colour (0x00RRGGBB).
void WriteScaleLabels(TBitmap& panel, const std::vector<TScaleTick>& ticks, int top, int pointSize, uint32_t colour);

// "Reset" and "Previous values" (hidden until the first OK) before OK, Cancel and Help (topic 910).
struct TColourButtons {
    QHBoxLayout* Row = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Reset = nullptr;
    QPushButton* Previous = nullptr;
};
TColourButtons NewColourButtons(QDialog& dialog);
