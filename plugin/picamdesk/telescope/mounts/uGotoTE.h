#pragma once
// What the mounts of the LX200 command language share: the connection check, coordinates,
// goto, sync, the mount's focuser and raw text. 9600 baud; commands without terminator. Each
// request first drops what is waiting, then reads its reply up to its end within its fixed time.
#include "plugin/picamdesk/telescope/mounts/uTelescope.h"

class TGotoTE : public TTelescope {
public:
    bool Connect(int portNumber, bool showErrors, bool star2000) override;
    void Disconnect() override { Port.Close(); }
    bool Supports(int) override { return true; }
    bool GetRaDec(double& raHours, double& dec) override;
    bool GetAltAz(double& azimuth, double& altitude) override;
    bool GotoRaDec(double raHours, double dec) override;
    // The last two readings of the position differ.
    bool IsSlewing() override;
    TDeviceOutcome Sync() override;
    TDeviceOutcome SyncTo(double raHours, double dec) override;
    TDeviceOutcome FocuserCommand(int code) override;
    // Option 1: the high-precision wish; option 2: the rate (1..4) connect sets.
    void SetOption(int option, int value, bool flag) override;
    TDeviceOutcome SendText(const std::string& text) override { return Port.WriteText(text); }
    std::string ReceiveText() override;

protected:
    static constexpr const char* kQuitAll = "#:Q#";
    // The move and quit commands of each direction.
    static const char* MoveCommand(TMoveDirection direction);
    static const char* QuitCommand(TMoveDirection direction);

    // What StopAll sends next.
    std::string stopCommand_ = kQuitAll;

private:
    std::string Ask(const std::string& command, int waitMs, const TReplyEnd& ended);

    double ra_ = 0, previousRa_ = 0, dec_ = 0, previousDec_ = 0;
    bool highPrecision_ = false;
    int connectRate_ = kGuideRate;
};
