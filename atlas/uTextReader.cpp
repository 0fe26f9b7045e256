#include "atlas/uTextReader.h"

#include <algorithm>
#include <cstring>

bool TTextReader::Open(const std::string& path) {
    const bool opened = file_.Open(path);
    position_ = 0;
    begin_ = end_ = 0;
    eof_ = !opened;
    skipLf_ = skipRest_ = false;
    return opened;
}

void TTextReader::Refill() {
    if (begin_ > 0) {
        std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (eof_ || end_ >= kBufferSize) return;
    // The size when opened bounds the reading: a file that grows meanwhile is not followed.
    const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(kBufferSize - end_), file_.Size() - position_);
    const int64_t got = wanted > 0 ? file_.ReadAt(buffer_ + end_, wanted, position_) : 0;
    if (got <= 0) {
        eof_ = true;
        return;
    }
    position_ += got;
    const char* zero = static_cast<const char*>(std::memchr(buffer_ + end_, 0, static_cast<std::size_t>(got)));
    if (zero) {
        end_ = static_cast<std::size_t>(zero - buffer_);
        eof_ = true;
        return;
    }
    end_ += static_cast<std::size_t>(got);
}

bool TTextReader::ReadLine(std::string_view& line) {
    for (;;) {
        if (skipLf_ && begin_ < end_) {
            if (buffer_[begin_] == '\n') ++begin_;
            skipLf_ = false;
        }
        const char* start = buffer_ + begin_;
        const std::size_t available = end_ - begin_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t scan = lf ? static_cast<std::size_t>(lf - start) : available;
        const char* cr = static_cast<const char*>(std::memchr(start, '\r', scan));
        const char* eol = cr ? cr : lf;
        if (eol) {
            const std::size_t length = static_cast<std::size_t>(eol - start);
            begin_ += length + 1;
            if (*eol == '\r') {
                if (begin_ < end_) {
                    if (buffer_[begin_] == '\n') ++begin_;
                } else {
                    skipLf_ = true;
                }
            }
            if (skipRest_) {
                skipRest_ = false;
                continue;
            }
            line = std::string_view(start, length <= kMaxLine ? length : kMaxLine);
            return true;
        }
        if (available >= kMaxLine && !skipRest_) {
            line = std::string_view(start, kMaxLine);
            begin_ += kMaxLine;
            skipRest_ = true;
            return true;
        }
        if (skipRest_) {
            begin_ = end_; // drop what we have of the cut line
        }
        if (eof_) {
            if (begin_ == end_) return false;
            line = std::string_view(buffer_ + begin_, end_ - begin_);
            begin_ = end_;
            return true;
        }
        Refill();
    }
}
