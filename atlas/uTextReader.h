#pragma once
// Reads the lines of a large text file in place in a 16 KB buffer: no string per line. A line
// ends at CR, LF or CR LF; the end of the file ends the last line; a zero byte ends the file; a
// line longer than kMaxLine is cut there and the rest of it is skipped.
#include "core/LibPositionedFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TTextReader {
public:
    static constexpr std::size_t kBufferSize = 16384;
    static constexpr std::size_t kMaxLine = 12288;

    TTextReader() = default;
    TTextReader(const TTextReader&) = delete;
    TTextReader& operator=(const TTextReader&) = delete;

    // False when path is not a regular file that can be read.
    bool Open(const std::string& path);
    // The next line, valid until the next call; false at the end of the file.
    bool ReadLine(std::string_view& line);

private:
    void Refill();

    TPositionedFile file_;
    int64_t position_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = true;
    bool skipLf_ = false;    // a CR ended the last buffer: an LF next belongs to it
    bool skipRest_ = false;  // the rest of a cut line is still to come
    char buffer_[kBufferSize];
};
