#pragma once
// The splash window: it loads the saved state while it is created, holds the disabled main
// window until that window shows, then stays a moment over it (or goes at once when files were
// named on the command line, so that they open without waiting).
#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class TInstanceLock;
class TMainForm;

// What a tick of the 200 ms timer does: from tick 3 the OK button shows; from tick 9 it is pressed.
struct TSplashTick {
    bool showOk = false;
    bool press = false;
};
TSplashTick SplashTickAction(int tick);

// The saved state: form values, options, registry, language (and the translation debug mode for
// the single parameter "lang" when the language file exists). Returns that mode.
bool LoadProgramState(const std::vector<std::string>& parameters);

// The help file of the language ("QZ6_EN.chm" unless the language has its own).
const std::string& HelpFileName();

class TFormSplash : public QDialog {
    Q_OBJECT
public:
    TFormSplash(const std::vector<std::string>& parameters, TInstanceLock& lock);

    // Once the main window shows: with command-line files OK is pressed at once; otherwise the
    // main window is enabled and the timer starts.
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
    // Goes with the main window: the splash may outlive it when a session ends early.
    QPointer<TMainForm> main_;
    QLabel* label1_;
    QLabel* labDebug_;
    QPushButton* ok_;
    QTimer* timer_;
    int ticks_ = 0;
    bool pressed_ = false;
};
