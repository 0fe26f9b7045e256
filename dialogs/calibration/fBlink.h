#pragma once
// The blink windows: two or three documents shown in turn in the first one's image window on a
// timer, the others shifted by whole pixels so that what moved between them catches the eye. They
// only draw; the two-image command applies a kept shift after the window closes.
#include "dialogs/calibration/BlinkRules.h"
#include "dialogs/uDialogServices.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QSlider;
class QTimer;

// What both windows share: the timer and its speed slider, brightness, negative, automatic
// alignment, help, the wheel and the remembered position.
class TBlinkForm : public QDialog {
    Q_OBJECT
public:
    TBlinkForm(QWidget* parent, TBlinkMemory& memory);

    QTimer* Timer1() const { return timer_; }
    QSlider* TBFreq() const { return speed_; }
    QPushButton* ButAlign() const { return butAlign_; }
    QPushButton* ButLumP() const { return butLumP_; }
    QPushButton* ButLumM() const { return butLumM_; }
    QPushButton* ButPal() const { return butPal_; }
    // Presses "Auto alignment" and runs it.
    void StartAutoAlign();
    void ButPalClick();
    void TimerTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // The blinked documents, the one whose window shows them first.
    virtual std::vector<TVelmoDocument*> Documents() const = 0;
    virtual void Tick() = 0;
    // Measures the shifts; false when nothing matched.
    virtual bool Align() = 0;
    virtual void ClearShifts() = 0;
    // True when the key is consumed.
    virtual bool KeyDown(int qtKey, uint32_t shift) = 0;
    virtual bool KeyUp(int qtKey) = 0;
    // Page Up or Page Down, from the brightness buttons and the wheel.
    virtual void StepBrightness(int key, uint32_t shift) = 0;
    void ShowCaption(const std::string& caption);
    // The row the windows add their own buttons to, before the shared ones.
    QHBoxLayout* ButtonRow() const { return row_; }

private:
    void ButAlignToggled(bool down);

    TBlinkMemory& memory_;
    QTimer* timer_;
    QSlider* speed_;
    QPushButton* butAlign_;
    QPushButton* butLumP_;
    QPushButton* butLumM_;
    QPushButton* butPal_;
    QHBoxLayout* row_;
};

class TFormBlink : public TBlinkForm, public TBlinkWindow {
    Q_OBJECT
public:
    explicit TFormBlink(QWidget* parent = nullptr);

    void Execute(TVelmoDocument& document, TVelmoDocument& second, int dx, int dy, bool automatic) override;
    bool KeepChanges() const override;
    void ChosenShift(int& dx, int& dy) const override;
    void SetDocuments(TVelmoDocument& document, TVelmoDocument& second, int dx, int dy);

    QPushButton* ButKeep() const { return butKeep_; }
    // Left, right, up, down.
    QPushButton* Arrow(int index) const { return arrows_[index]; }
    bool CloseRequested() const { return closeRequested_; }

protected:
    std::vector<TVelmoDocument*> Documents() const override;
    void Tick() override;
    bool Align() override;
    void ClearShifts() override;
    bool KeyDown(int qtKey, uint32_t shift) override;
    bool KeyUp(int qtKey) override;
    void StepBrightness(int key, uint32_t shift) override;

private:
    TVelmoDocument* a_ = nullptr;
    TVelmoDocument* b_ = nullptr;
    int dx_ = 0;
    int dy_ = 0;
    bool byCentreOfLight_ = false; // the shift came from the centres of light, not from stars
    bool phase_ = false;
    bool closeRequested_ = false;
    QPushButton* butKeep_;
    std::array<QPushButton*, 4> arrows_{};
};

class TForm3Blink : public TBlinkForm {
    Q_OBJECT
public:
    explicit TForm3Blink(QWidget* parent = nullptr);

    void SetDocuments(TVelmoDocument& first, TVelmoDocument& second, TVelmoDocument& third);
    int Frame() const { return frame_; }
    void Shift(int index, int& dx, int& dy) const {
        dx = dx_[index];
        dy = dy_[index];
    }

protected:
    std::vector<TVelmoDocument*> Documents() const override;
    void Tick() override;
    bool Align() override;
    void ClearShifts() override;
    bool KeyDown(int qtKey, uint32_t shift) override;
    bool KeyUp(int qtKey) override;
    void StepBrightness(int key, uint32_t shift) override;

private:
    std::array<TVelmoDocument*, 3> documents_{};
    std::array<int, 3> dx_{};
    std::array<int, 3> dy_{};
    int frame_ = -1;
};

// Creates, shows modally and frees the three-image window; document 0's views are redrawn after.
void ShowBlink3(TVelmoDocument& first, TVelmoDocument& second, TVelmoDocument& third);
// Installs both blink doors in DialogServices().
void InstallBlinkWindows();
