#pragma once
// A colour swatch of the annotation editor: a bevelled square of its colour, or in the empty
// style (no annotation selected) the colour in a small inner square on a button-face frame.
// It tells which mouse button pressed it.
#include <QWidget>

#include <cstdint>

class TColourSwatch : public QWidget {
    Q_OBJECT
public:
    explicit TColourSwatch(QWidget* parent, const char* name);

    uint32_t Colour() const { return colour_; } // 0x00RRGGBB
    bool EmptyStyle() const { return empty_; }
    void SetColour(uint32_t colour, bool emptyStyle);

signals:
    void Pressed(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    uint32_t colour_ = 0xD8D8B8;
    bool empty_ = true;
};
