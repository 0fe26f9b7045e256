// An Alpaca server's HTTP answer on any bytes: status line, headers and a plain or chunked body.
// A body never holds more than the answer brought.
#include "views/platform/AlpacaClient.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const THttpAnswer answer = ParseHttpAnswer(std::string(reinterpret_cast<const char*>(data), size));
    if (answer.Body.size() > size) __builtin_trap();
    return 0;
}
