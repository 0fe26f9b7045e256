#pragma once
// Included by a target whose readers would hand most inputs to the decoder process: the process
// knows no format here, so every input reaches the readers' own parsers, thousands a second.
#include "core/uPictureDecoder.h"

namespace {
const bool kNoDecoderProcess = [] {
    SetPictureDecoderStandIn(
        [](const std::string&, TPictureMode, TDecodedPicture&) { return TPictureResult::UnknownFormat; });
    return true;
}();
} // namespace
