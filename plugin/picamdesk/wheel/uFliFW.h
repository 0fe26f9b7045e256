#pragma once
// "FLI (without FLI camera)": the wheel behind the maker's library, loaded by name; the first
// USB wheel listed, else the first serial one.
#include "plugin/picamdesk/wheel/uFilterWheel.h"

#include <string>

class TFLIFW : public TFilterWheel {
public:
    ~TFLIFW() override { TFLIFW::Disconnect(); }
    bool Connect(int portNumber, int timing, bool showErrors) override;
    TDeviceOutcome GotoFilter(int n) override;
    void Disconnect() override;

private:
    // The first listed device of the domain, cut before its ";".
    static std::string FirstDevice(long domain);

    long device_ = 0;
};
