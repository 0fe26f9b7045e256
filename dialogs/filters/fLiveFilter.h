#pragma once
// The common frame of the live filter dialogs: a small stay-on-top window that previews one
// operation on its document, always recomputed from the undo image, so previews never pile up.
// OK keeps the last result, Cancel puts the copy back; only one such dialog exists at a time (its
// slot in DocumentServices().BoundDialogs is the lock, cleared when the dialog is destroyed).
#include "views/DocumentServices.h"

#include <QWidget>

#include <deque>
#include <functional>
#include <initializer_list>

class QCheckBox;
class QGridLayout;
class QLabel;
class TMXTrack;
class TNumEdit;
class TXMButton;

// One parameter: a slider and its edit, coupled through the two mappings.
struct TLiveParameter {
    TMXTrack* Slider = nullptr;
    TNumEdit* Edit = nullptr;
    QLabel* Label = nullptr;
    std::function<double(int position)> ValueOf;
    std::function<int(double value)> PositionOf;
    // After each change of the edit (the sigma edits adapt their step).
    std::function<void(double value)> Changed;
};

// Controls in use or not: the slider bar and the edits in the window colour with window text, else
// in the button-face colour with grey text and greyed steppers.
void ShadeControls(TMXTrack& slider, std::initializer_list<TNumEdit*> edits, bool inUse);

class TLiveFilterForm : public QWidget, public TDocumentBoundDialog {
    Q_OBJECT
public:
    // What the frame shows: Preview and Realtime buttons, and Compare (hidden until a preview).
    struct TButtons {
        bool Preview = true;
        bool Compare = true;
        bool Realtime = true;
    };
    TLiveFilterForm(QWidget* owner, TBoundDialog slot, const QString& caption, int helpContext, TButtons buttons);
    ~TLiveFilterForm() override;

    // Binds the document; once, before the dialog is shown.
    virtual void SetDocument(TVelmoDocument& document);
    // Closes the dialog, restoring nothing, when it is bound to that document.
    void CloseIfDocument(TVelmoDocument& document);
    void ForgetDocument(TVelmoDocument& document) override { CloseIfDocument(document); }
    TVelmoDocument* Document() const { return document_; }

    virtual void ButPreviewClick();
    void ButRealtimeClick();
    void ButCompareClick();
    void ButOKClick();
    void ButCaClick();
    void ButHeClick();

    bool Dirty() const { return dirty_; }
    bool Previewed() const { return previewed_; }
    bool ShowingResult() const { return showingResult_; }
    bool RealtimeDown() const;
    TXMButton* ButPreview() const { return butPreview_; }
    TXMButton* ButRealtime() const { return butRealtime_; }
    TXMButton* ButCompare() const { return butCompare_; }
    TLiveParameter& Parameter(int index) { return parameters_[index]; }

protected:
    // The engine call: the document image from the undo image with the present values.
    virtual void Compute(TVelmoDocument& document) = 0;
    // The step after the computation (the data range and redraw of the plain protocol).
    virtual void AfterCompute(TVelmoDocument& document);
    // OK once the result is computed: keeps the values and finishes as each dialog does.
    virtual void StoreValues() = 0;
    virtual void FinishOk(TVelmoDocument& document, bool wasDirty);
    virtual void Cancel(TVelmoDocument& document);
    // A parameter changed: previews while Realtime is down.
    virtual void ParameterChanged();

    // Adds a labelled slider and edit row to the parameter grid.
    TLiveParameter& AddParameter(const QString& label, int sliderMin, int sliderMax, double editMin, double editMax,
                                 double increment, std::function<double(int)> valueOf,
                                 std::function<int(double)> positionOf);
    // The common kinds: a percentage on a 0..1000 slider, and a value on an exponential slider
    // whose edit steps by fineStep below 100 (3 significant digits).
    TLiveParameter& AddPercent(const QString& label, double editMax, double increment, double initial);
    TLiveParameter& AddExpValue(const QString& label, double editMax, double top, double curvature, double fineStep,
                                double initial);
    // A check box that counts as a parameter change.
    QCheckBox* AddCheck(const QString& label, bool initial);
    // Pressing Realtime down previews when this holds (a parameter changed since the last preview).
    virtual bool PreviewWhenRealtimeGoesDown() const { return dirty_; }
    // OK previews first when this holds (the same).
    virtual bool PreviewOnOk() const { return dirty_; }
    // Puts a value into a parameter as code: the slider follows.
    void SetParameterValue(TLiveParameter& parameter, double value);
    double Value(int index);
    void MarkDirty() { dirty_ = true; }
    void MarkPreviewed() { previewed_ = true; }
    void SetClean() { dirty_ = false; }
    void ShowResultState();
    QGridLayout* Grid() const { return grid_; }
    void closeEvent(QCloseEvent* event) override;

private:
    void EditChanged(TLiveParameter& parameter);

    TBoundDialog slot_;
    int helpContext_;
    TVelmoDocument* document_ = nullptr;
    bool dirty_ = true;
    bool previewed_ = false;
    bool showingResult_ = false;
    bool fromSlider_ = false;
    QGridLayout* grid_;
    TXMButton* butPreview_ = nullptr;
    TXMButton* butRealtime_ = nullptr;
    TXMButton* butCompare_ = nullptr;
    std::deque<TLiveParameter> parameters_;
};
