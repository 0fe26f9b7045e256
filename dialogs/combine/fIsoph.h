#pragma once
// "Isophotes": contour bands of equal brightness from a minimum to a maximum in steps, or in area
// mode only the pixels within [minimum, maximum] with their count and sum. Made without a
// document it is the parameter query of the isophote macro step.
#include "dialogs/filters/fLiveFilter.h"

class QEventLoop;
class QLabel;
class QPushButton;

struct TIsophValues {
    double Min = 0;
    double Max = 65535;
    double Step = 100;
    bool Monochrome = false;
    // Cleared by the first dialog with a document in the run.
    bool FirstUse = true;
};

class TFormIsoph : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormIsoph(QWidget* owner);
    // The values of the last OK: a macro step reads them after ExecuteModal.
    static TIsophValues& Remembered();

    // With none, the parameter mode: nothing to preview, calculate or measure.
    void SetDocument(TVelmoDocument* document);
    void SetDocument(TVelmoDocument& document) override { SetDocument(&document); }
    // Shows the dialog modally; true after OK. It has closed when this returns and deletes itself.
    bool ExecuteModal();

    void ButPreviewClick() override;
    void ButCalculateClick();
    void ButAreaClick();
    bool AreaMode() const;

    TNumEdit* EdMin() const { return edMin_; }
    TNumEdit* EdMax() const { return edMax_; }
    TNumEdit* EdStep() const { return edStep_; }
    QCheckBox* CBMonoChrome() const { return cbMono_; }
    TMXTrack* TbOffset() const { return tbOffset_; }
    QLabel* LabPixels() const { return labPixels_; }
    QLabel* LabSum() const { return labSum_; }
    QPushButton* ButCalculate() const { return butCalculate_; }
    TXMButton* ButArea() const { return butArea_; }

protected:
    void Compute(TVelmoDocument& document) override;
    void StoreValues() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LevelChanged(TNumEdit* edit);
    void OffsetChanged();
    void RealtimeToggled();
    void ShowCounts(int64_t count, double sum);

    TNumEdit* edMin_;
    TNumEdit* edMax_;
    TNumEdit* edStep_;
    QCheckBox* cbMono_;
    QLabel* labOffset_;
    TMXTrack* tbOffset_;
    QWidget* results_;
    QLabel* labPixels_;
    QLabel* labSum_;
    QPushButton* butCalculate_;
    TXMButton* butArea_;
    double baseMin_ = 0;
    double baseMax_ = 0;
    bool calculating_ = false;
    bool* accepted_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
};
