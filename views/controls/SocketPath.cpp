#include "views/controls/SocketPath.h"

#include <sys/un.h>

#include <cstdio>

bool SocketPathFits(const std::string& path) {
    constexpr size_t kLongest = sizeof(sockaddr_un{}.sun_path) - 1;
    if (path.size() <= kLongest) return true;
    std::fprintf(stderr,
                 "Velmorix: the socket path %s has %zu bytes, more than the %zu the system allows; it is not served. "
                 "Point XDG_RUNTIME_DIR or TMPDIR to a shorter folder.\n",
                 path.c_str(), path.size(), kLongest);
    return false;
}
