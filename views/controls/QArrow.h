#pragma once
// The triangular handles of the main window's tone bar.
#include "views/controls/ControlRaster.h"

#include <QWidget>

struct TArrowColours {
    uint32_t face = 0;
    uint32_t grayText = 0;
    uint32_t highlight = 0;
};
void PaintQArrow(TControlRaster& raster, bool whiteArrow, const TArrowColours& colours);

class TQArrow : public QWidget {
    Q_OBJECT
public:
    explicit TQArrow(QWidget* parent = nullptr);

    bool WhiteArrow() const { return whiteArrow_; }
    void SetWhiteArrow(bool on);
    QSize sizeHint() const override { return {8, 11}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool whiteArrow_ = false;
};
