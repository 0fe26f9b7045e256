#pragma once
// "Merge": the active image and a second one, each first offset or scaled by two steps of its
// own, combined by one of eight operations and previewed on the active image. Kept for the run,
// so its settings stay between uses.
#include "dialogs/uDialogServices.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class TNumEdit;
class TXMButton;

class TFormMerge : public QDialog, public TTwoImageDialog {
    Q_OBJECT
public:
    explicit TFormMerge(QWidget* parent = nullptr);

    bool Execute(TVelmoDocument& document, TVelmoDocument& second) override;
    void SetDocuments(TVelmoDocument& document, TVelmoDocument& second);

    void ButPreviewClick();
    void ButRealtimeClick();
    void ButOKClick();
    // Cancel: the previewed image goes back to its undo copy.
    void reject() override;

    bool Previewed() const { return previewed_; }
    bool Dirty() const { return dirty_; }
    // Steps 1 and 2 act on the active image, 3 and 4 on the second.
    QComboBox* Sign(int step) const { return signs_[step - 1]; }
    TNumEdit* StepEdit(int step) const { return steps_[step - 1]; }
    QComboBox* CBOperation() const { return operation_; }
    TXMButton* ButPreview() const { return butPreview_; }
    TXMButton* ButRealtime() const { return butRealtime_; }
    QLabel* Label(int image) const { return labels_[image - 1]; }

private:
    void Changed();

    TVelmoDocument* document_ = nullptr;
    TVelmoDocument* second_ = nullptr;
    bool previewed_ = false;
    bool dirty_ = true;
    std::array<QComboBox*, 4> signs_{};
    std::array<TNumEdit*, 4> steps_{};
    std::array<QLabel*, 2> labels_{};
    QComboBox* operation_;
    TXMButton* butPreview_;
    TXMButton* butRealtime_;
};
