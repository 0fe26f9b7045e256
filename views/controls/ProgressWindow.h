#pragma once
// A progress window of its own: it stays on top and keeps working while the main window, which it
// disables while shown, is off; Escape and closing it only ask the running work to stop.
#include <QDialog>

class TProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit TProgressWindow(QWidget* mainWindow);

protected:
    virtual void RequestCancel() = 0;
    QWidget* MainWindow() const { return mainWindow_; }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void reject() override;

private:
    QWidget* mainWindow_;
};
