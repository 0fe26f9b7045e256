#include "plugin/picamdesk/wheel/uSimulatorFW.h"

#include "plugin/picamdesk/host/uDeskServices.h"

bool TSimulatorFW::Connect(int portNumber, int timing, bool) {
    PortNumber = portNumber;
    Timing = timing;
    DeskServices().Sleep(100);
    FilterCount = 12;
    return true;
}

TDeviceOutcome TSimulatorFW::GotoFilter(int n) {
    DeskServices().Sleep(2000);
    CurrentFilter = n;
    return TDeviceOutcome::Answered();
}
