#include "app/uInstanceMessage.h"

static void PutUInt32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

static uint32_t GetUInt32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> EncodeInstanceMessage(const std::u16string& text) {
    std::vector<uint8_t> out;
    const uint32_t payload = 4 + 2 * static_cast<uint32_t>(text.size() + 1);
    out.reserve(4 + payload);
    PutUInt32(out, payload);
    PutUInt32(out, kOpenFileDataCode);
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<uint8_t> EncodeInstanceAck() {
    std::vector<uint8_t> out;
    PutUInt32(out, kOpenFileDataCode);
    return out;
}

bool IsInstanceAck(const uint8_t* bytes) { return GetUInt32(bytes) == kOpenFileDataCode; }

bool TInstanceMessageReader::Feed(const uint8_t* data, size_t size) {
    if (broken_) return false;
    buffer_.insert(buffer_.end(), data, data + size);
    while (!broken_ && ParseOne()) {
    }
    // The parsed messages leave the buffer at once, not one by one from its front.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
    return !broken_;
}

// One complete message from the front of the buffer; false when more bytes are needed or the
// stream broke.
bool TInstanceMessageReader::ParseOne() {
    if (buffer_.size() - offset_ < 4) return false;
    const uint8_t* head = buffer_.data() + offset_;
    const uint32_t payload = GetUInt32(head);
    // The code and at least the terminator; UTF-16 units come in pairs of bytes.
    if (payload < 6 || payload > kMaxInstanceMessageBytes || payload % 2 != 0) {
        broken_ = true;
        return false;
    }
    if (buffer_.size() - offset_ < 4 + size_t(payload)) return false;
    const uint8_t* p = head + 4;
    if (GetUInt32(p) != kOpenFileDataCode) {
        broken_ = true;
        return false;
    }
    const size_t units = (payload - 4) / 2;
    std::u16string text;
    text.reserve(units - 1);
    for (size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(p[4 + 2 * i] | p[5 + 2 * i] << 8);
        const bool last = i + 1 == units;
        if ((c == 0) != last) {
            broken_ = true;
            return false;
        }
        if (!last) text.push_back(c);
    }
    offset_ += 4 + size_t(payload);
    ++messages_;
    // "size and data not empty": an empty name opens nothing.
    if (!text.empty()) texts_.push_back(std::move(text));
    return true;
}

std::vector<std::u16string> TInstanceMessageReader::TakeTexts() {
    std::vector<std::u16string> texts;
    texts.swap(texts_);
    return texts;
}
