// The user's serial port names ("serial.ini") on any bytes: each port's device is one line's text.
#include "FuzzConfig.h"
#include "plugin/picamdesk/ports/uSerialMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzBytes(FuzzConfigFolder() + "serial.ini", data, size);
    // Out of range, the first and last, and ones the seeds name.
    for (int port : {0, 1, 5, 12, 32, 33})
        if (const auto device = MappedSerialDevice(port))
            if (device->find_first_of("\r\n") != std::string::npos || device->size() > size) __builtin_trap();
    return 0;
}
