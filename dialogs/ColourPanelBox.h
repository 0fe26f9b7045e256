#pragma once
// The paint box of a histogram panel of the colour dialogs: it shows the panel's bitmap and hands
// its mouse events to the form; and the scale labels written into such a bitmap.
#include "dialogs/ColourHistogram.h"

#include <QWidget>

#include <functional>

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
