#pragma once
// "Paste into image": places the internal image clipboard into the image at a position that the
// user types or drags on the joystick picture, with an opacity and a combining mode.
#include "dialogs/filters/fLiveFilter.h"

class QComboBox;

struct TPasteIntoValues {
    double Opacity = 100;
    int Mode = 0; // 0 replace, 1 add, 2 subtract
};

class TFormPasteInto : public TLiveFilterForm {
    Q_OBJECT
public:
    explicit TFormPasteInto(QWidget* owner);
    static TPasteIntoValues& Remembered();

    // (x, y) is the wanted centre of the pasted image; a negative one lets the dialog choose the
    // first mark or the window's centre. Pastes at once.
    void SetDocument(TVelmoDocument& document, int x, int y);
    void SetDocument(TVelmoDocument& document) override { SetDocument(document, -1, -1); }

    TNumEdit* EdX() const { return edX_; }
    TNumEdit* EdY() const { return edY_; }
    TNumEdit* EdOpacity() const { return edOpacity_; }
    QComboBox* CbMode() const { return cbMode_; }
    QWidget* ImageJoystick() const { return joystick_; }
    bool Dragging() const { return dragging_; }

protected:
    void Compute(TVelmoDocument& document) override;
    void AfterCompute(TVelmoDocument& document) override;
    void StoreValues() override;
    void FinishOk(TVelmoDocument& document, bool wasDirty) override;
    void Cancel(TVelmoDocument& document) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A change the user made in that control pastes again.
    void ControlChanged(QWidget* control);

    TNumEdit* edX_;
    TNumEdit* edY_;
    TNumEdit* edOpacity_;
    QComboBox* cbMode_;
    QWidget* joystick_;
    bool dragging_ = false;
    QPoint dragStart_;
    int startX_ = 0;
    int startY_ = 0;
};
