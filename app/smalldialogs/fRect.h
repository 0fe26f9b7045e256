#pragma once
// "Profile ?" or "Rectangle ?": two corners of a profile line or a rectangle, made for one use.
#include "app/smalldialogs/fAsk.h"

#include "core/uRectEx.h"

class QGroupBox;

class TFormRect : public TAskDialog {
    Q_OBJECT
public:
    explicit TFormRect(QWidget* parent = nullptr);
    void PrepareProfile();
    void PrepareRectangle();
    // X1 := left, Y1 := bottom, X2 := right, Y2 := top; the edits limited to 0..maxX and 0..maxY.
    void SetRect(int maxX, int maxY, const TRectEx& rect);
    int32_t X1() const;
    int32_t Y1() const;
    int32_t X2() const;
    int32_t Y2() const;
    TNumEdit* EdX1() const { return ed_[0]; }
    TNumEdit* EdY1() const { return ed_[1]; }
    TNumEdit* EdX2() const { return ed_[2]; }
    TNumEdit* EdY2() const { return ed_[3]; }

private:
    QGroupBox* group_;
    std::array<TNumEdit*, 4> ed_;
};
