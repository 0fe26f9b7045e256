#pragma once
// "Remove blooming": the streak direction, the saturation level and "Automatic" (each star's own
// central value). Made per use; what OK confirmed is remembered for the run.
#include "dialogs/uDialogServices.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QRadioButton;
class TNumEdit;

struct TBloomingValues {
    bool Vertical = true;
    double Level = 0;
    bool Automatic = true;
};

class TFormBlooming : public QDialog, public TBloomingDialog {
    Q_OBJECT
public:
    explicit TFormBlooming(QWidget* parent = nullptr);
    static TBloomingValues& Remembered();

    double Level() const override;
    void SetLevel(double level) override;
    bool Execute() override;
    bool Automatic() const override;
    bool Vertical() const override;
    void done(int result) override;

    TNumEdit* EdSatu() const { return edSatu_; }
    QLabel* LabSatu() const { return labSatu_; }
    QCheckBox* CBAuto() const { return cbAuto_; }
    QRadioButton* RBVertical() const { return rbVertical_; }
    QRadioButton* RBHorizontal() const { return rbHorizontal_; }

private:
    void ColourLevel();

    QRadioButton* rbVertical_;
    QRadioButton* rbHorizontal_;
    TNumEdit* edSatu_;
    QLabel* labSatu_;
    QCheckBox* cbAuto_;
};
