#include "views/platform/HttpAnswer.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

std::string HttpLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool DecodeChunked(std::string_view body, std::string& out) {
    out.clear();
    size_t at = 0;
    while (true) {
        const size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string_view::npos) return false;
        std::string sizeText(body.substr(at, lineEnd - at));
        if (const size_t semicolon = sizeText.find(';'); semicolon != std::string::npos)
            sizeText.resize(semicolon);
        char* end = nullptr;
        const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
        if (sizeText.empty() || end == sizeText.c_str()) return false;
        at = lineEnd + 2;
        if (size == 0) return true;
        if (size > body.size() - at) return false;
        out.append(body.substr(at, size));
        at += size + 2;
        if (at > body.size()) return false;
    }
}

} // namespace

THttpAnswer HttpFailure(std::string error) {
    THttpAnswer answer;
    answer.Error = std::move(error);
    return answer;
}

bool THttpAnswerReader::Feed(std::string_view bytes) {
    if (!error_.empty() || done_) return true;
    if (headDone_) {
        body_.append(bytes);
    } else {
        head_.append(bytes);
        const size_t end = head_.find("\r\n\r\n", scanned_ >= 3 ? scanned_ - 3 : 0);
        scanned_ = head_.size();
        // A header that ends within the cap has shown its end once the cap and its four bytes are in.
        if (end == std::string::npos || end > kMaxHttpHeaderBytes) {
            if (end != std::string::npos || head_.size() >= kMaxHttpHeaderBytes + 4) error_ = "HTTP header too long";
            return !error_.empty();
        }
        body_ = head_.substr(end + 4);
        head_.resize(end);
        headDone_ = true;
        if (!ReadHead()) return true;
    }
    // Where the answer ends (or turns out broken) decides, not how its bytes were cut into reads:
    // bytes after that end are not looked at.
    const size_t end = AnswerEnd();
    if (end != std::string::npos && end <= maxBody_) {
        done_ = true;
        return true;
    }
    if (body_.size() > maxBody_) {
        error_ = "HTTP answer too large";
        return true;
    }
    return false;
}

THttpAnswer THttpAnswerReader::Finish() const {
    if (!error_.empty()) return HttpFailure(error_);
    if (!headDone_) return HttpFailure("Not an HTTP answer");
    THttpAnswer answer;
    answer.Status = status_;
    if (chunked_) {
        if (!DecodeChunked(body_, answer.Body)) return HttpFailure("Broken HTTP answer");
    } else {
        answer.Body = length_ >= 0 ? body_.substr(0, static_cast<size_t>(length_)) : body_;
    }
    answer.Ok = true;
    return answer;
}

bool THttpAnswerReader::ReadHead() {
    const size_t space = head_.find(' ');
    if (head_.rfind("HTTP/", 0) != 0 || space == std::string::npos || !TryParseInt(head_.substr(space + 1, 3), status_)) {
        error_ = "Not an HTTP answer";
        return false;
    }
    const std::string head = HttpLowerCase(head_);
    chunked_ = head.find("transfer-encoding: chunked") != std::string::npos;
    const size_t length = head.find("content-length:");
    if (!chunked_ && length != std::string::npos) {
        const size_t lineEnd = head.find("\r\n", length);
        int64_t count = 0;
        if (!TryParseInt(TrimText(head.substr(length + 15, lineEnd == std::string::npos ? std::string::npos
                                                                                      : lineEnd - length - 15)),
                         count) ||
            count < 0)
            error_ = "Broken HTTP answer";
        else if (count > static_cast<int64_t>(maxBody_))
            error_ = "HTTP answer too large";
        length_ = count;
    }
    return error_.empty();
}

size_t THttpAnswerReader::AnswerEnd() {
    if (chunked_) return ChunksEnd();
    // Without a length the answer ends when the line closes.
    return length_ >= 0 && body_.size() >= static_cast<size_t>(length_) ? static_cast<size_t>(length_)
                                                                          : std::string::npos;
}

// Walks the chunks that have come whole (a chunk's data may itself end in "0\r\n"): where the
// empty line after the last chunk's trailer ends, or where a size that does not read ends, and
// then error_ says so.
size_t THttpAnswerReader::ChunksEnd() {
    while (true) {
        const size_t lineEnd = body_.find("\r\n", chunkAt_);
        if (lineEnd == std::string::npos) return std::string::npos;
        if (lastChunk_) {
            if (lineEnd == chunkAt_) return lineEnd + 2;
            chunkAt_ = lineEnd + 2; // a trailer field
            continue;
        }
        std::string sizeText = body_.substr(chunkAt_, lineEnd - chunkAt_);
        if (const size_t semicolon = sizeText.find(';'); semicolon != std::string::npos)
            sizeText.resize(semicolon);
        char* end = nullptr;
        const unsigned long long size = std::strtoull(sizeText.c_str(), &end, 16);
        if (sizeText.empty() || end == sizeText.c_str()) {
            error_ = "Broken HTTP answer";
            return lineEnd + 2;
        }
        if (size > maxBody_) {
            error_ = "HTTP answer too large";
            return lineEnd + 2;
        }
        if (size == 0) {
            lastChunk_ = true;
            chunkAt_ = lineEnd + 2;
            continue;
        }
        if (body_.size() < lineEnd + 2 + size + 2) return std::string::npos;
        chunkAt_ = lineEnd + 2 + static_cast<size_t>(size) + 2;
    }
}

THttpAnswer ParseHttpAnswer(const std::string& raw) {
    THttpAnswerReader reader;
    reader.Feed(raw);
    return reader.Finish();
}
