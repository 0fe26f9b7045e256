#pragma once
// "White balance": a bias subtracted from each plane of a colour image and each plane multiplied
// by a coefficient, computed by a method or typed, previewed into the document from its undo
// image. The command saves the undo image before and commits or rolls back after.
#include "dialogs/uDialogServices.h"

#include <QDialog>

#include <array>

class QGroupBox;
class QPushButton;
class QRadioButton;
class TCoefficientEdits;
class TNumEdit;

class TFormWhiteBalance : public QDialog, public TWhiteBalanceDialog {
    Q_OBJECT
public:
    explicit TFormWhiteBalance(QWidget* parent);

    int ShowWhiteBalance(TVelmoDocument& document, QWidget* owner) override;
    int Algorithm() const override;
    int BiasAlgorithm() const override;
    void GetCoefficients(TWhiteBalanceData& data) const override;

    // ShowWhiteBalance without its modal loop: binds and previews.
    void Prepare(TVelmoDocument& document, QWidget* owner);
    // A user click on an item of either group.
    void AlgorithmClick(int method);
    void BiasClick(int method);
    void ButCompareClick();
    void ButOKClick();
    void ButCancelClick();
    void Preview();
    bool ShowingResult() const { return showingResult_; }
    TNumEdit* MulEdit(int k) const { return mul_[k]; }
    TNumEdit* BiasEdit(int k) const { return bias_[k]; }

private:
    TVelmoDocument* document_ = nullptr;
    std::array<QRadioButton*, 6> algorithms_{};
    std::array<QRadioButton*, 5> biases_{};
    std::array<TNumEdit*, 3> mul_{};
    std::array<TNumEdit*, 3> bias_{};
    TCoefficientEdits* mulEdits_;
    TCoefficientEdits* biasEdits_;
    bool showingResult_ = false;
};
