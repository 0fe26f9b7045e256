#pragma once
// "Larson-Sekanina" (rotational and radial shift difference about the first mark) and "Gradient"
// (the difference to a shifted copy), both shown on a symmetric linear display.
#include "dialogs/filters/fLiveFilter.h"

class TNumEdit;

struct TLarSekValues {
    double Radius = 1;
    double Angle = 10;
};

class TFormLarSek : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormLarSek(QWidget* owner);
    static TLarSekValues& Remembered();

protected:
    void Compute(TVelmoDocument& document) override;
    void AfterCompute(TVelmoDocument& document) override;
    void StoreValues() override;
    void FinishOk(TVelmoDocument&, bool) override {}
};

struct TGradientValues {
    double Radius = 1;
    double Angle = 0;
};

class TFormGradient : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormGradient(QWidget* owner);
    static TGradientValues& Remembered();
    TNumEdit* EdDeltaX() const { return deltaX_; }
    TNumEdit* EdDeltaY() const { return deltaY_; }

protected:
    void Compute(TVelmoDocument& document) override;
    void AfterCompute(TVelmoDocument& document) override;
    void StoreValues() override;
    void ParameterChanged() override;

private:
    bool OffsetFocused() const;
    void OffsetTyped(TNumEdit* edit);

    TNumEdit* deltaX_ = nullptr;
    TNumEdit* deltaY_ = nullptr;
};

// The first preview of both: linear from -a to +a, a ten times the median absolute value.
void ShowSymmetricDisplay(TVelmoDocument& document);
