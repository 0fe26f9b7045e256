#pragma once
// "Denoise": wavelet-like noise reduction with a kernel size, a threshold and an opacity.
#include "dialogs/filters/fLiveFilter.h"

class QComboBox;

struct TDenoiseValues {
    double Sigma = 0;
    double Opacity = 80;
    int Kernel = 0;
};

class TFormDenoise : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormDenoise(QWidget* owner);
    static TDenoiseValues& Remembered();
    QComboBox* CbKernel() const { return kernel_; }

protected:
    void Compute(TVelmoDocument& document) override;
    void StoreValues() override;

private:
    QComboBox* kernel_;
};
