#pragma once
// "Image size ?": width, height and colour of a new image, made for one use; the values entered
// last come back at the next use.
#include "app/smalldialogs/fAsk.h"

class QCheckBox;

struct TNewImageValues {
    int32_t width = 512;
    int32_t height = 384;
    bool colour = false;
};

class TFormNew : public TAskDialog {
    Q_OBJECT
public:
    explicit TFormNew(QWidget* parent = nullptr);
    // On the first use of the run only, the offered values become the image's.
    void PrimeFromImage(const TQImage& image);
    void GetValues(int32_t& width, int32_t& height, bool& colour) const;
    TNumEdit* EdX() const { return edX_; }
    TNumEdit* EdY() const { return edY_; }
    QCheckBox* CBColor() const { return color_; }

    // The values of the run (tests start afresh).
    static TNewImageValues& Remembered();
    static bool& Primed();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TNumEdit* edX_;
    TNumEdit* edY_;
    QCheckBox* color_;
};
