#pragma once
// The splash window: it loads the saved state while it is created, holds the disabled main
// window until the start is over and closes by itself a moment after the main window shows.
#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class TInstanceLock;
class TMainForm;

// What a tick of the 200 ms timer does: from tick 3 the OK button shows; from tick 4 with files
// on the command line, or from tick 9 in any case, it is pressed.
struct TSplashTick {
    bool showOk = false;
    bool press = false;
};
TSplashTick SplashTickAction(int tick, bool startedWithParameters);

// The saved state: form values, options, registry, language (and the translation debug mode for
// the single parameter "lang" when the language file exists). Returns that mode.
bool LoadProgramState(const std::vector<std::string>& parameters);

// The help file of the language ("QZ6_EN.chm" unless the language has its own).
const std::string& HelpFileName();

class TFormSplash : public QDialog {
    Q_OBJECT
public:
    TFormSplash(const std::vector<std::string>& parameters, TInstanceLock& lock);

    // Starts the timer once the main window shows; the main window is enabled on OK.
    void Attach(TMainForm* mainForm);
    QPushButton* ButOK() const { return ok_; }
    QTimer* Timer1() const { return timer_; }
    int Ticks() const { return ticks_; }

    void Timer1Timer();
    void ButOKClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TInstanceLock& lock_;
    TMainForm* main_ = nullptr;
    QLabel* label1_;
    QLabel* labDebug_;
    QPushButton* ok_;
    QTimer* timer_;
    int ticks_ = 0;
};
