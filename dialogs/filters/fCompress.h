#pragma once
// "Compress stars": erodes the listed stars, optionally along one direction. Every change previews
// at once; while the dialog exists the image window may leave the star marks out.
#include "dialogs/filters/fLiveFilter.h"

struct TCompressValues {
    double Strength = 100;
    double Angle = 0;
    bool Enable = false;    // the angle is used
    bool MarkStars = false; // the star marks stay on the image
};

class TFormCompress : public TLiveFilterForm, public TStarMarksChoice {
    Q_OBJECT
public:
    explicit TFormCompress(QWidget* owner);
    static TCompressValues& Remembered();
    // Binds the document and previews at once.
    void SetDocument(TVelmoDocument& document) override;
    QCheckBox* CbEnable() const { return enable_; }
    QCheckBox* CbMarkStars() const { return markStars_; }
    bool HideStarMarks() const override;

protected:
    void Compute(TVelmoDocument& document) override;
    void StoreValues() override;
    void FinishOk(TVelmoDocument& document, bool wasDirty) override;
    void ParameterChanged() override { ButPreviewClick(); }

private:
    void ShadeAngle();

    QCheckBox* enable_;
    QCheckBox* markStars_;
};
