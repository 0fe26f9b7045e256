#pragma once
// A filter change of the wheel window waited for: started, then the turn timer's work at its
// interval on the desk's clock until the change and the delay after it are over.
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/wheel/uFormWheel.h"

inline TDeviceOutcome ChangeFilter(TFormWheel& window, int n) {
    const TDeviceOutcome started = window.StartFilter(n);
    if (!started) return started;
    while (window.IsTurning()) {
        DeskServices().Sleep(200);
        window.CheckTurn();
    }
    return window.LastTurn();
}
