#pragma once
// "Align": chooses how an image is registered on a reference and measures it; made once for the
// run, so its reference and transform serve the modal command, the recorded operation and the
// calibration alike. The registration itself is TAlignRegistration.
#include "dialogs/calibration/AlignRules.h"
#include "dialogs/uDialogServices.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class TNumEdit;
class TVelmoDocument;

// Installs the alignment door in DialogServices() and the filter catalogue's alignment entries.
void InstallAlignDialog();

class TFormAlign : public QDialog, public TAlignDialog {
    Q_OBJECT
public:
    explicit TFormAlign(QWidget* parent = nullptr);

    // Set by callers before the dialog shows; no target means settings only.
    TVelmoDocument* TargetDocument = nullptr;
    TVelmoDocument* ReferenceDocument = nullptr;

    bool Execute(TVelmoDocument& target, TVelmoDocument& reference) override;
    // The command saved the undo image already.
    void ApplyAlignment(TQImage& image) override;
    bool Match(TVelmoDocument& target, TVelmoDocument& reference) override;

    TAlignRegistration& Registration() { return registration_; }
    // The settings shown, read back into the registration.
    void ReadControls();
    // The registration's settings shown.
    void ShowSettings();
    // On the images of the two documents; a failure warns under the target's name.
    bool MatchDocuments();
    void ButOKClick();
    void UpdateEnabling();

    QButtonGroup* Methods() const { return methods_; }
    QStackedWidget* OptionPages() const { return pages_; }
    QCheckBox* CBAutomatic() const { return automatic_; }
    QComboBox* CBInterpolation() const { return interpolation_; }
    // 0..3 X1, Y1, X2, Y2; 4, 5 R1, R2.
    TNumEdit* PointEdit(int index) const { return points_[static_cast<std::size_t>(index)]; }
    QLabel* PointLabel(int point) const { return pointLabels_[static_cast<std::size_t>(point - 1)]; }
    QLabel* RadiusLabel(int point) const { return radiusLabels_[static_cast<std::size_t>(point - 1)]; }
    // 0 FWHM min., 1 FWHM max., 2 ADU max., 3 stars, 4 rotation, 5 scale.
    TNumEdit* StarEdit(int index) const { return starEdits_[static_cast<std::size_t>(index)]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TAlignRegistration registration_;
    QButtonGroup* methods_;
    QStackedWidget* pages_;
    QCheckBox* automatic_;
    QComboBox* interpolation_;
    std::array<TNumEdit*, 6> points_{};
    std::array<QLabel*, 2> pointLabels_{};
    std::array<QLabel*, 2> radiusLabels_{};
    std::array<TNumEdit*, 6> starEdits_{};
    std::array<QLabel*, 4> starLabels_{};
};
