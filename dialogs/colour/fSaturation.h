#pragma once
// "Saturation": saturation and hue of a colour image, the sky band optionally left alone. Every
// change previews at once; there is no Preview or Realtime button.
#include "dialogs/filters/fLiveFilter.h"

class TXMButton;

struct TSaturationValues {
    double Saturation = 0;
    double Hue = 0;
    bool ProtectSky = false;
};

class TFormSaturation : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormSaturation(QWidget* owner);
    static TSaturationValues& Remembered();
    // Binds the document and derives the sky band from its image.
    void SetDocument(TVelmoDocument& document) override;
    QCheckBox* CbSky() const { return protectSky_; }
    TXMButton* ButSky() const { return butSky_; }
    TMXTrack* TbRange() const { return range_; }
    TNumEdit* EdLow() const { return low_; }
    TNumEdit* EdHigh() const { return high_; }
    QWidget* RangeGroup() const { return rangeGroup_; }
    // "Sky background": shows or hides the band's group.
    void ButSkyClick();

protected:
    void Compute(TVelmoDocument& document) override;
    void StoreValues() override;
    void FinishOk(TVelmoDocument& document, bool wasDirty) override;
    void ParameterChanged() override;
    bool PreviewOnOk() const override { return false; }
    void showEvent(QShowEvent* event) override;

private:
    void RangeMoved();
    void EndTyped(TNumEdit* edit, double& stored);
    void PreviewWhenProtecting();
    void ShadeRange();

    QCheckBox* protectSky_;
    TXMButton* butSky_;
    QWidget* rangeGroup_;
    TMXTrack* range_;
    TNumEdit* low_;
    TNumEdit* high_;
    // The band the range slider offsets, and the span it moves by.
    double storedLow_ = 0;
    double storedHigh_ = 0;
    double span_ = 0;
    bool floatData_ = false;
};
