#pragma once
// The rate a pseudo-terminal's line is set to, read from its master side (both sides share it).
int PtyBaudRate(int fd);
