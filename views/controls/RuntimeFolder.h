#pragma once
// The private runtime folder where the program's local sockets live, and the peer check of
// those sockets: only the same user's programs are spoken to.
#include <QString>

// The runtime folder with a trailing "/": $XDG_RUNTIME_DIR when it is private, else a 0700 folder
// of ours in the temporary folder ($TMPDIR or /tmp); empty when none can be trusted (a folder of
// that name that is not ours, or not ours alone).
QString InstanceFolder();
// A real folder (no link), owned by us, closed to others.
bool IsPrivateFolder(const QByteArray& path);
// The user id of the peer of a connected local socket descriptor, or -1.
long SocketPeerUserId(int descriptor);
