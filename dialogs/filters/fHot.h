#pragma once
// "Hot pixels": one of three defect filters with a strength.
#include "dialogs/filters/fLiveFilter.h"

#include <array>

class QRadioButton;

struct THotValues {
    double Strength = 30;
    int Kind = 1; // 1 one-pixel defects, 2 groups of pixels, 3 Bayer matrix
};

class TFormHot : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormHot(QWidget* owner);
    static THotValues& Remembered();
    // The kind checked, 0 for none.
    int Kind() const;
    QRadioButton* Radio(int kind) const { return radios_[kind - 1]; }
    // A kind chosen by the user: it alone is checked.
    void ChooseKind(int kind);

protected:
    void Compute(TVelmoDocument& document) override;
    void StoreValues() override;
    void FinishOk(TVelmoDocument& document, bool wasDirty) override;

private:
    std::array<QRadioButton*, 3> radios_;
};
