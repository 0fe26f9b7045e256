#pragma once
// "Weighted average": the active image mixed with a second one by two weights that add up to 100,
// recomputed from the undo copy at every change. Made per use; the command commits or rolls back.
#include "dialogs/uDialogServices.h"

#include <QDialog>

class QLabel;
class TMXTrack;
class TNumEdit;

class TFormAverage : public QDialog, public TTwoImageDialog {
    Q_OBJECT
public:
    explicit TFormAverage(QWidget* parent = nullptr);

    bool Execute(TVelmoDocument& document, TVelmoDocument& second) override;
    void SetDocuments(TVelmoDocument& document, TVelmoDocument& second);

    // The weight of the active image and of the second one, in percent.
    TNumEdit* EdSorg() const { return edSorg_; }
    TNumEdit* EdSel() const { return edSel_; }
    TMXTrack* TbAvg() const { return tbAvg_; }
    QLabel* Label(int image) const { return image == 1 ? labFirst_ : labSecond_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SliderChanged();
    void EditChanged(TNumEdit* edit);
    void Recompute();

    TVelmoDocument* document_ = nullptr;
    TVelmoDocument* second_ = nullptr;
    TNumEdit* edSorg_;
    TNumEdit* edSel_;
    TMXTrack* tbAvg_;
    QLabel* labFirst_;
    QLabel* labSecond_;
};
