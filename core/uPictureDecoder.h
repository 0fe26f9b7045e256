#pragma once
// Pictures of outside formats decoded by the decoder process built beside the program (found by
// its absolute path in the executable's folder): it runs under memory and time limits, so that a
// crash, a hang or a forged size in a damaged file is a failed read here and nothing worse.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TPictureMode { Native, Bits32 };
enum class TPictureResult { Decoded, UnknownFormat, TooLarge, Failed };

// A decoded picture: bottom-up rows of pitch bytes; type one of the pt values of the protocol.
struct TDecodedPicture {
    uint32_t type = 0;
    int bitsPerPixel = 0;
    int width = 0;
    int height = 0;
    std::size_t pitch = 0;
    bool transparent = false;
    std::vector<uint8_t> bits;
    const uint8_t* Row(int y) const { return bits.data() + pitch * static_cast<std::size_t>(y); }
};

// The decoder's answer taken as it arrives; anything malformed breaks it.
class TPictureReply {
public:
    // False once the answer is broken (an unknown record, a size out of range, bytes after the end).
    bool Feed(const uint8_t* data, std::size_t size);
    // A picture with all its rows, or a failure code, has arrived.
    bool Complete() const { return state_ == TState::Done || (state_ != TState::Broken && failure_ != 0); }
    bool Broken() const { return state_ == TState::Broken; }
    // The size announced before decoding, 0 x 0 before it.
    uint64_t AnnouncedPixels() const { return announced_; }
    uint32_t Failure() const { return failure_; }
    TDecodedPicture& Picture() { return picture_; }

private:
    enum class TState { Records, Rows, Done, Broken };
    bool Record(uint32_t tag, const uint8_t* payload, std::size_t size);

    TState state_ = TState::Records;
    std::vector<uint8_t> pending_;
    std::size_t rowBytes_ = 0;
    uint64_t announced_ = 0;
    uint32_t failure_ = 0;
    TDecodedPicture picture_;
};

TPictureResult DecodePicture(const std::string& fileName, TPictureMode mode, TDecodedPicture& picture);

// The decoders' warnings (unknown tags and the like), a line each, the first kMaxPictureWarnings
// of one decoding; without a handler they are dropped.
inline constexpr std::size_t kMaxPictureWarnings = 64;
inline constexpr std::size_t kMaxPictureWarningBytes = 1024;
using TPictureWarningHandler = std::function<void(const std::string& text)>;
TPictureWarningHandler SetPictureWarningHandler(TPictureWarningHandler handler);

// Test hooks: another decoder program (empty: the one beside the executable), and the time a
// decoder gets before the size of its picture is known.
void SetPictureDecoderPath(const std::string& path);
void SetPictureDecoderTimeLimit(int milliseconds);
// Fuzz hook: decodes in place of the decoder process (empty: the process), so that the readers'
// own parsers run thousands of times a second instead of starting a process for each input.
using TPictureDecoderStandIn = std::function<TPictureResult(const std::string& fileName, TPictureMode mode,
                                                            TDecodedPicture& picture)>;
void SetPictureDecoderStandIn(TPictureDecoderStandIn standIn);
