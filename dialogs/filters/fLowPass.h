#pragma once
// Low pass (Butterworth, by FFT) and high pass: one dialog, two separately remembered sets.
#include "dialogs/filters/fLiveFilter.h"

struct TLowPassValues {
    double Frequency = 20;
    double Adaptive = 50;
    bool Enabled = false;
    double Opacity = 100;
};

class TFormLowPass : public TLiveFilterForm {
    Q_OBJECT
public:
    TFormLowPass(QWidget* owner, bool high);
    // The set of each mode: [0] low pass, [1] high pass.
    static TLowPassValues& Remembered(bool high);
    QCheckBox* CbEnabled() const { return enabled_; }

protected:
    void Compute(TVelmoDocument& document) override;
    void AfterCompute(TVelmoDocument& document) override;
    void StoreValues() override;
    void FinishOk(TVelmoDocument& document, bool wasDirty) override;

private:
    void ColourAdaptive();

    bool high_;
    QCheckBox* enabled_;
};
