#pragma once
// The length a local socket's path may have: a Unix socket address holds 107 bytes and a NUL, and
// a longer path would leave the program's sockets unserved without a word.
#include <string>

// True when path fits a socket address; else false, and a line on standard error names the path
// and how to shorten it.
bool SocketPathFits(const std::string& path);
