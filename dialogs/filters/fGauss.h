#pragma once
// "Gauss": Gaussian blur with an opacity over the original.
#include "dialogs/filters/fLiveFilter.h"

struct TGaussValues {
    double Sigma = 2;
    double Opacity = 100;
};

class TFormGauss : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormGauss(QWidget* owner);
    // The values of the last OK, for the next dialog of the run.
    static TGaussValues& Remembered();

protected:
    void Compute(TVelmoDocument& document) override;
    void StoreValues() override;
};
