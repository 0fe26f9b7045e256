// Apart from the other tests: the kernel's termios2 clashes with the C library's termios.
#include "tests/plugin/picamdesk/PtyRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

int PtyBaudRate(int fd) {
    termios2 settings{};
    if (::ioctl(fd, TCGETS2, &settings) != 0) return 0;
    return static_cast<int>(settings.c_ospeed);
}
