#include "views/controls/RuntimeFolder.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool IsPrivateFolder(const QByteArray& path) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

QString InstanceFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        QString folder = QString::fromLocal8Bit(runtime);
        return folder.endsWith('/') ? folder : folder + '/';
    }
    const char* temporary = std::getenv("TMPDIR");
    QByteArray tmp = temporary != nullptr && temporary[0] == '/' ? QByteArray(temporary) : QByteArray("/tmp");
    if (!tmp.endsWith('/')) tmp += '/';
    tmp += "velmorix-" + QByteArray::number(static_cast<qulonglong>(getuid()));
    if (mkdir(tmp.constData(), 0700) != 0 && errno != EEXIST) return {};
    if (!IsPrivateFolder(tmp)) return {};
    return QString::fromLocal8Bit(tmp) + '/';
}

long SocketPeerUserId(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (descriptor < 0 || getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return -1;
    return static_cast<long>(credentials.uid);
}
