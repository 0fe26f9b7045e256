// Any bytes as the picture decoder's answer, in pieces of any size: the reader takes what is
// well-formed, never keeps more than the answer sent, and ends in one clear state.
#include "core/uPictureDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + data[0] % 64;
    TPictureReply reply;
    size_t fed = 0;
    for (size_t at = 1; at < size && !reply.Broken() && !reply.Complete(); at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        reply.Feed(data + at, n);
        fed += n;
    }
    if (reply.Picture().bits.size() > fed) __builtin_trap();
    if (reply.Complete() && reply.Failure() == 0) {
        const TDecodedPicture& picture = reply.Picture();
        if (picture.bits.size() != picture.pitch * static_cast<size_t>(picture.height)) __builtin_trap();
        if (picture.pitch * 8 < static_cast<size_t>(picture.width) * picture.bitsPerPixel) __builtin_trap();
    }
    return 0;
}
