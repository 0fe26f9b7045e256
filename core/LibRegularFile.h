#pragma once
// Files read by the program are regular files: opening never waits (a FIFO, a device) and
// nothing past the size they had when opened is read, so a special file under a picture's or
// a settings file's name cannot hang the program or fill its memory.
#include <cstddef>
#include <cstdint>
#include <string>

// The size of the regular file at path (links followed), -1 for anything else.
int64_t RegularFileSize(const std::string& path);
// The file's bytes up to maxBytes; false when it is not a regular file or a read fails.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes);
