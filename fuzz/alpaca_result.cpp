// An Alpaca server's JSON body on any bytes, behind a status the first byte chooses: a call
// either has a value or says why it failed, and a device list holds no more entries than the
// body has bytes.
#include "views/platform/AlpacaResult.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    THttpAnswer answer;
    answer.Ok = data[0] != 0xFF;
    answer.Status = data[0] < 0xC0 ? 200 : 100 + data[0];
    answer.Body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    answer.Error = answer.Ok ? "" : "refused";
    const TAutomationResult result = AlpacaResult(answer);
    if (!result.Ok && result.Error.empty()) __builtin_trap();
    for (const TAutomationResult& list : {result, TAutomationResult::Success(answer.Body)}) {
        std::vector<TAlpacaDevice> devices;
        std::string error;
        const bool read = ReadAlpacaDeviceList(list, devices, error);
        if (!read && (error.empty() || !devices.empty())) __builtin_trap();
        if (devices.size() > size) __builtin_trap();
    }
    return 0;
}
