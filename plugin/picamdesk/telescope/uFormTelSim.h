#pragma once
// "Telescope Simulator": a mount that moves and slews in its own window, for trying the
// telescope window, the guider and the scripts without hardware. Its commands carry the codes
// of the interprocess mount protocol and run on the window's own event loop.
#include "plugin/picamdesk/telescope/mounts/uMountMessages.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;

class TFormTelSim : public QWidget {
public:
    explicit TFormTelSim(QWidget* owner);

    // Queued to the window's event loop; a move is timed from the moment it was posted.
    void PostCommand(int code, int argument);
    void Command(int code, int argument, uint32_t tick);
    void Goto(double raHours, double dec);
    void SyncTo(double raHours, double dec);
    // The current position, not logged.
    void SetPosition(double raHours, double dec);
    double Ra() const { return ra_; }
    double Dec() const { return dec_; }
    bool Slewing() const { return slewing_; }
    // The 150 ms timer's work while shown: the active move and the slew.
    void Step();
    // Called when the person closes the window, not when a disconnect does.
    std::function<void()> OnClosed;
    // Closes without calling OnClosed.
    void CloseQuietly();

    QLabel* RaLabel = nullptr;
    QLabel* DecLabel = nullptr;
    // West, east, north, south.
    std::array<QLabel*, 4> Arrows{};
    // Newest on top.
    std::array<QLabel*, 7> LogLines{};

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Log(const std::string& text);
    void Integrate(uint32_t tick);
    void ShowPosition();

    double ra_ = 0, dec_ = 0, targetRa_ = 0, targetDec_ = 0;
    bool slewing_ = false, closing_ = false;
    int mask_ = 0, speed_ = 1;
    uint32_t moveStart_ = 0;
    QTimer timer_;
};
