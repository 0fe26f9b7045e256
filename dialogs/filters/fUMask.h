#pragma once
// "Unsharp mask": sharpening by the difference to a Gaussian blur, optionally brightening only.
#include "dialogs/filters/fLiveFilter.h"

struct TUMaskValues {
    double Sigma = 1.2;
    double Coefficient = 2.6;
    bool Adaptive = false;
};

class TFormUMask : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormUMask(QWidget* owner);
    static TUMaskValues& Remembered();
    QCheckBox* CbAdaptive() const { return adaptive_; }

protected:
    void Compute(TVelmoDocument& document) override;
    void StoreValues() override;
    void FinishOk(TVelmoDocument& document, bool wasDirty) override;

private:
    QCheckBox* adaptive_;
};
