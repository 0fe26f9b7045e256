#pragma once
// When the program reached the steps of its start, for measuring it from outside: with the
// environment variable VELMORIX_START_LOG naming a file, the first time of each step is appended to
// it as "step nanoseconds", read on the system's monotonic clock, which the measuring process
// shares. Without the variable nothing is written.
void MarkStartStep(const char* step);
