#pragma once
// Any baud rate on a serial device (the kernel's own rate setting, not only the B constants);
// false when the device refuses it.
bool SetSerialRate(int fd, int baud);
