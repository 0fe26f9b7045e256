#include "atlas/uTextReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TTextReader::~TTextReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool TTextReader::Open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd_ >= 0 && (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    begin_ = end_ = 0;
    eof_ = fd_ < 0;
    skipLf_ = skipRest_ = false;
    return fd_ >= 0;
}

void TTextReader::Refill() {
    if (begin_ > 0) {
        std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (!eof_ && end_ < kBufferSize) {
        const ssize_t got = ::read(fd_, buffer_ + end_, kBufferSize - end_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            eof_ = true;
            break;
        }
        const char* zero = static_cast<const char*>(std::memchr(buffer_ + end_, 0, static_cast<std::size_t>(got)));
        if (zero) {
            end_ = static_cast<std::size_t>(zero - buffer_);
            eof_ = true;
            break;
        }
        end_ += static_cast<std::size_t>(got);
        break;
    }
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
