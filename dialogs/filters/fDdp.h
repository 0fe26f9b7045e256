#pragma once
// "DDP": digital development, a threshold-driven intensity transfer with a high-pass boost.
#include "dialogs/filters/fLiveFilter.h"

struct TDdpValues {
    double Sigma = 3.5;
    double Strength = 60;
};

class TFormDdp : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormDdp(QWidget* owner);
    static TDdpValues& Remembered();
    // Derives the threshold slider and its default from the image.
    void SetDocument(TVelmoDocument& document) override;

protected:
    void Compute(TVelmoDocument& document) override;
    void AfterCompute(TVelmoDocument& document) override;
    void StoreValues() override;
    void FinishOk(TVelmoDocument& document, bool wasDirty) override;
    bool PreviewWhenRealtimeGoesDown() const override { return !Previewed(); }
};
