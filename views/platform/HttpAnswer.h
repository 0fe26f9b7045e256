#pragma once
// An HTTP answer as it arrives on the line: status line, header and a plain or chunked body, each
// within its cap. The Alpaca client reads its answers through it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The most an answer may bring: a header, and a body as it comes on the line (chunked or not);
// the largest Alpaca answers (image arrays are not read) are far smaller.
inline constexpr size_t kMaxHttpHeaderBytes = 64 << 10;
inline constexpr size_t kMaxHttpBodyBytes = 4 << 20;

// One exchange: the status and the body of the answer (chunked bodies joined).
struct THttpAnswer {
    bool Ok = false; // an answer came
    int Status = 0;
    std::string Body;
    std::string Error;
    bool TimedOut = false; // the time-out ended the exchange
};

THttpAnswer HttpFailure(std::string error);

// An answer read as it arrives: the header is looked for only in the new bytes and read once,
// and neither it nor the body may pass its cap. How the bytes are cut into reads changes nothing.
class THttpAnswerReader {
public:
    explicit THttpAnswerReader(size_t maxBodyBytes = kMaxHttpBodyBytes) : maxBody_(maxBodyBytes) {}

    // True once the answer is complete, or has failed; later bytes are not looked at.
    bool Feed(std::string_view bytes);
    // The answer as far as it came (the line may have closed before it was complete).
    THttpAnswer Finish() const;

private:
    bool ReadHead();
    size_t AnswerEnd();
    size_t ChunksEnd();

    size_t maxBody_;
    std::string head_, body_;
    size_t scanned_ = 0; // bytes of head_ already searched for its end
    bool headDone_ = false, chunked_ = false, done_ = false;
    size_t chunkAt_ = 0; // where the next chunk's size line of body_ starts
    bool lastChunk_ = false;
    int32_t status_ = 0;
    int64_t length_ = -1;
    std::string error_;
};

// The parts of a whole HTTP answer as it came on the line; Ok false for a malformed one.
THttpAnswer ParseHttpAnswer(const std::string& raw);
