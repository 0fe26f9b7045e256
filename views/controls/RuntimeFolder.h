#pragma once
// The private runtime folder where the program's local sockets live, and the peer check of
// those sockets: only the same user's programs are spoken to.
#include <QString>

// The runtime folder with a trailing "/": $XDG_RUNTIME_DIR when it is private, else a 0700 folder
// of ours in the temporary folder ($TMPDIR or /tmp) made with an unguessable name (mkdtemp), so
// that nobody can take it first; every program of the user finds it again through the file
// "runtime-folder" of the per-user folder, and a new one is made when the folder it names is gone
// or not ours alone; two programs that start at the same moment find the same one. Empty when none
// can be made.
QString InstanceFolder();
// A real folder (no link), owned by us, closed to others.
bool IsPrivateFolder(const QByteArray& path);
// The user id of the peer of a connected local socket descriptor, or -1.
long SocketPeerUserId(int descriptor);
