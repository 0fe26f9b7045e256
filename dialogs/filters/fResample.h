#pragma once
// "Resize": the new size in pixels or percent, with the aspect kept or set for a camera's
// non-square pixels, and the interpolation. Made on first use and kept.
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class TNumEdit;

class TFormResample : public QDialog {
    Q_OBJECT
public:
    explicit TFormResample(QWidget* parent = nullptr);

    void SetImageSize(int width, int height);
    // 0 bilinear, 1 Gauss, 2 bicubic, 3 none.
    int Interpolation() const;

    QComboBox* CBScaling() const { return cbScaling_; }
    QCheckBox* CBKeep() const { return cbKeep_; }
    TNumEdit* EdX() const { return edX_; }
    TNumEdit* EdY() const { return edY_; }
    TNumEdit* EdRatioX() const { return edRatioX_; }
    TNumEdit* EdRatioY() const { return edRatioY_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // An axis: the ratio edit sets the pixel edit and the pixel edit the ratio.
    void RatioChanged(bool horizontal);
    void SizeChanged(bool horizontal);
    void ScalingChosen(int index);

    int width_ = 0;
    int height_ = 0;
    QComboBox* cbScaling_;
    QCheckBox* cbKeep_;
    QButtonGroup* rgInterpol_;
    QLabel* labX_;
    QLabel* labY_;
    TNumEdit* edX_;
    TNumEdit* edY_;
    TNumEdit* edRatioX_;
    TNumEdit* edRatioY_;
};
