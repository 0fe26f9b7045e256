// Apart from the rest of the serial code: the kernel's termios2 clashes with the C library's termios.
#include "plugin/picamdesk/ports/uSerialRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetSerialRate(int fd, int baud) {
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return false;
    settings.c_cflag &= ~CBAUD;
    settings.c_cflag |= BOTHER;
    settings.c_ispeed = settings.c_ospeed = static_cast<speed_t>(baud);
    return ::ioctl(fd, TCSETS2, &settings) == 0;
}
