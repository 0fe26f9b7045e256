#pragma once
// "Image borders": the four borders to cut, add or overwrite, the tone of an overwrite and the
// new size they give; made for one use, the last borders, method and tone come back next time.
#include "app/smalldialogs/fAsk.h"

class QLabel;
class QRadioButton;
class TVelmoDocument;

struct TBorderValues {
    int32_t up = 0, down = 0, left = 0, right = 0;
    TBorderMethod method = TBorderMethod::Cut;
    double tone = 0;
};

class TFormBorder : public TAskDialog {
    Q_OBJECT
public:
    explicit TFormBorder(QWidget* parent = nullptr);
    // Shown for the document (its size gives the new sizes), or none.
    int Execute(TVelmoDocument* document);
    void GetValues(int32_t& up, int32_t& down, int32_t& left, int32_t& right, int& method, double& tone) const;

    TBorderMethod Method() const;
    void SetMethod(TBorderMethod method);
    // A border changed: the new size across (horizontal) or down follows.
    void BordersChanged(bool horizontal);
    // A new size typed: the two borders of that direction follow.
    void NewSizeTyped(bool horizontal);

    TNumEdit* EdU() const { return edU_; }
    TNumEdit* EdD() const { return edD_; }
    TNumEdit* EdL() const { return edL_; }
    TNumEdit* EdR() const { return edR_; }
    TNumEdit* EdTone() const { return edTone_; }
    TNumEdit* EdSizeX() const { return edSizeX_; }
    TNumEdit* EdSizeY() const { return edSizeY_; }

    static TBorderValues& Remembered();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ApplyMethodRule();

    TVelmoDocument* document_ = nullptr;
    TNumEdit* edU_;
    TNumEdit* edD_;
    TNumEdit* edL_;
    TNumEdit* edR_;
    TNumEdit* edTone_;
    QLabel* toneLabel_;
    TNumEdit* edSizeX_;
    TNumEdit* edSizeY_;
    QRadioButton* methods_[3];
    int32_t leftRightDifference_ = 0;
    int32_t upDownDifference_ = 0;
    bool splitting_ = false;
};
