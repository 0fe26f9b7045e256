#pragma once
// "Mosaic": previews two images joined at their reference points into the result document, the
// second one feathered at its borders and matched in brightness and contrast to the first.
#include "dialogs/filters/fLiveFilter.h"

#include "core/ImaBW.h"
#include "dialogs/combine/CombineRules.h"

class QCheckBox;

struct TMosaicValues {
    int BorderX = 10;
    int BorderY = 10;
    bool Fade = true;
    bool Realtime = false;
};

class TFormMosaic : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormMosaic(QWidget* owner);
    static TMosaicValues& Remembered();

    // Orders the two sources, places them and names the result; before the dialog is shown.
    void SetDocuments(TVelmoDocument& result, TVelmoDocument& a, TVelmoDocument& b);
    // Closes the dialog when the document is the result or a source.
    void ForgetDocument(TVelmoDocument& document) override;

    TVelmoDocument* FirstImage() const { return first_; }
    TVelmoDocument* SecondImage() const { return second_; }
    const TMosaicOffsets& Offsets() const { return offsets_; }
    TNumEdit* EdBX() const { return edBX_; }
    TNumEdit* EdBY() const { return edBY_; }
    QCheckBox* CBBorder() const { return cbBorder_; }

protected:
    void Compute(TVelmoDocument& document) override;
    void StoreValues() override;
    void Cancel(TVelmoDocument& document) override;

private:
    void BorderChanged();

    TVelmoDocument* first_ = nullptr;
    TVelmoDocument* second_ = nullptr;
    TMosaicOffsets offsets_;
    TBWImage widthRamp_;
    TBWImage heightRamp_;
    // The second image's inter-quartile range and median, taken at the first preview.
    double range_ = -1;
    double median_ = 0;
    TNumEdit* edBX_;
    TNumEdit* edBY_;
    QCheckBox* cbBorder_;
};
