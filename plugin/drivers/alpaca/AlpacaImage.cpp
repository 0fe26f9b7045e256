#include "plugin/drivers/alpaca/AlpacaImage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The ImageBytes header: eleven 32-bit little-endian integers.
enum { kMetadataVersion, kErrorNumber, kClientTransaction, kServerTransaction, kDataStart, kImageType,
       kTransmissionType, kRank, kDimension1, kDimension2, kDimension3, kHeaderWords };
// Element types of the transmission.
enum { kUnknown = 0, kInt16 = 1, kInt32 = 2, kDouble = 3, kSingle = 4, kUInt64 = 5, kByte = 6, kInt64 = 7, kUInt16 = 8 };
// A colour frame's planes: RGB, or RGB and one more.
constexpr int64_t kMostPlanes = 4;
// Nesting of a JSON value the answer may hold beside the image.
constexpr int kDeepestJson = 16;

int32_t Word(const std::string& body, int index) {
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b) value = value << 8 | static_cast<unsigned char>(body[static_cast<size_t>(index * 4 + b)]);
    return static_cast<int32_t>(value);
}

uint16_t Clip(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0) + 0.5);
}

size_t ElementSize(int type) {
    switch (type) {
    case kByte: return 1;
    case kInt16: case kUInt16: return 2;
    case kInt32: case kSingle: return 4;
    case kDouble: case kInt64: case kUInt64: return 8;
    default: return 0;
    }
}

double Element(const char* at, int type) {
    switch (type) {
    case kByte: return static_cast<unsigned char>(*at);
    case kInt16: { int16_t v; std::memcpy(&v, at, 2); return v; }
    case kUInt16: { uint16_t v; std::memcpy(&v, at, 2); return v; }
    case kInt32: { int32_t v; std::memcpy(&v, at, 4); return v; }
    case kSingle: { float v; std::memcpy(&v, at, 4); return v; }
    case kDouble: { double v; std::memcpy(&v, at, 8); return v; }
    case kInt64: { int64_t v; std::memcpy(&v, at, 8); return static_cast<double>(v); }
    case kUInt64: { uint64_t v; std::memcpy(&v, at, 8); return static_cast<double>(v); }
    default: return 0;
    }
}

struct TBounds {
    int64_t Width, Height;
};

bool Fits(int64_t width, int64_t height, TBounds most, std::string& error) {
    if (width < 1 || height < 1 || width > kAlpacaLargestSide || height > kAlpacaLargestSide) {
        error = "The camera's image has no size that reads";
        return false;
    }
    if (width > most.Width || height > most.Height) {
        error = "The camera's image of " + std::to_string(width) + " x " + std::to_string(height) +
                " is larger than the " + std::to_string(most.Width) + " x " + std::to_string(most.Height) +
                " the exposure asked for";
        return false;
    }
    return true;
}

bool Allocate(std::vector<uint16_t>& pixels, size_t count, std::string& error) {
    try {
        pixels.assign(count, 0);
        return true;
    } catch (const std::bad_alloc&) {
        pixels = {};
        error = "No memory for the camera's image of " + std::to_string(count) + " pixels";
        return false;
    }
}

bool ReadImageBytes(const std::string& body, TCameraFrame& frame, std::string& error, TBounds most) {
    if (body.size() < kHeaderWords * 4) {
        error = "The camera's image answer is cut short";
        return false;
    }
    if (Word(body, kErrorNumber) != 0) {
        // The message follows the header as text.
        error = "The camera refused its image: " + body.substr(kHeaderWords * 4);
        return false;
    }
    const int type = Word(body, kTransmissionType);
    const int rank = Word(body, kRank);
    const int64_t start = Word(body, kDataStart);
    const size_t size = ElementSize(type);
    if (Word(body, kMetadataVersion) != 1 || size == 0 || (rank != 2 && rank != 3) || start < kHeaderWords * 4) {
        error = "The camera's image is in a form this driver does not read";
        return false;
    }
    const int64_t width = Word(body, kDimension1), height = Word(body, kDimension2);
    const int64_t planes = rank == 3 ? Word(body, kDimension3) : 1;
    if (!Fits(width, height, most, error)) return false;
    if (planes < 1 || planes > kMostPlanes) {
        error = "The camera's image has " + std::to_string(planes) + " colour planes";
        return false;
    }
    // With planes, the plane index is the innermost.
    uint64_t elements = 0, bytes = 0, end = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(width), static_cast<uint64_t>(height), &elements) ||
        __builtin_mul_overflow(elements, static_cast<uint64_t>(planes), &elements) ||
        __builtin_mul_overflow(elements, static_cast<uint64_t>(size), &bytes) ||
        __builtin_add_overflow(bytes, static_cast<uint64_t>(start), &end) || end > body.size()) {
        error = "The camera's image answer is cut short";
        return false;
    }
    if (!Allocate(frame.Pixels, static_cast<size_t>(width * height), error)) return false;
    frame.Width = static_cast<int>(width);
    frame.Height = static_cast<int>(height);
    const char* data = body.data() + start;
    for (int64_t x = 0; x < width; ++x)
        for (int64_t y = 0; y < height; ++y)
            frame.Pixels[static_cast<size_t>(y * width + x)] =
                Clip(Element(data + static_cast<size_t>((x * height + y) * planes) * size, type));
    return true;
}

// The JSON answer read as it stands: the image array goes column by column into 16-bit values,
// every other member is stepped over (ErrorNumber and ErrorMessage kept).
class TJsonImage {
public:
    TJsonImage(const std::string& body, TBounds most) : at_(body.data()), end_(body.data() + body.size()), most_(most) {}

    bool Read(TCameraFrame& frame, std::string& error) {
        if (!Object(0)) {
            error = error_.empty() ? "The camera's image answer is no JSON" : error_;
            return false;
        }
        Blanks();
        if (at_ != end_) {
            error = "The camera's image answer is no JSON";
            return false;
        }
        if (errorNumber_ != 0) {
            error = "The camera refused its image: " + errorMessage_;
            return false;
        }
        if (!sawImage_) {
            error = "The camera's image answer holds no image";
            return false;
        }
        // The columns are whole and of one length; the frame is rows top first.
        if (!Allocate(frame.Pixels, columns_.size(), error)) return false;
        const size_t width = static_cast<size_t>(width_), height = static_cast<size_t>(height_);
        for (size_t x = 0; x < width; ++x)
            for (size_t y = 0; y < height; ++y) frame.Pixels[y * width + x] = columns_[x * height + y];
        frame.Width = static_cast<int>(width_);
        frame.Height = static_cast<int>(height_);
        return true;
    }

private:
    void Blanks() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\r' || *at_ == '\n')) ++at_;
    }
    bool Take(char c) {
        Blanks();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }

    bool Object(int depth) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string key;
            if (!String(key) || !Take(':')) return false;
            if (depth == 0 && key == "Value") {
                if (!Image()) return false;
            } else if (depth == 0 && key == "ErrorNumber") {
                double number = 0;
                if (!Number(number)) return Skip(depth + 1);
                errorNumber_ = number;
            } else if (depth == 0 && key == "ErrorMessage") {
                Blanks();
                if (at_ != end_ && *at_ == '"') {
                    if (!String(errorMessage_)) return false;
                } else if (!Skip(depth + 1)) {
                    return false;
                }
            } else if (!Skip(depth + 1)) {
                return false;
            }
        } while (Take(','));
        return Take('}');
    }

    // Any value, read for its end only.
    bool Skip(int depth) {
        if (depth > kDeepestJson) return Fail("The camera's image answer nests too deep");
        Blanks();
        if (at_ == end_) return false;
        if (*at_ == '{') return Object(depth);
        if (*at_ == '"') {
            std::string ignored;
            return String(ignored);
        }
        if (*at_ == '[') {
            ++at_;
            if (Take(']')) return true;
            do
                if (!Skip(depth + 1)) return false;
            while (Take(','));
            return Take(']');
        }
        for (const char* word : {"true", "false", "null"}) {
            const size_t length = std::strlen(word);
            if (static_cast<size_t>(end_ - at_) >= length && std::memcmp(at_, word, length) == 0) {
                at_ += length;
                return true;
            }
        }
        double number = 0;
        return Number(number);
    }

    bool Number(double& value) {
        Blanks();
        const auto [next, problem] = std::from_chars(at_, end_, value);
        if (problem == std::errc::result_out_of_range) value = *at_ == '-' ? -HUGE_VAL : HUGE_VAL;
        else if (problem != std::errc()) return false;
        at_ = next;
        return true;
    }

    bool String(std::string& text) {
        if (!Take('"')) return false;
        text.clear();
        while (at_ != end_ && *at_ != '"') {
            char c = *at_++;
            if (c == '\\') {
                if (at_ == end_) return false;
                c = *at_++;
                if (c == 'u') {
                    // Only the message is kept, as text: anything past ASCII becomes '?'.
                    if (end_ - at_ < 4) return false;
                    unsigned code = 0;
                    if (std::from_chars(at_, at_ + 4, code, 16).ptr != at_ + 4) return false;
                    at_ += 4;
                    c = code < 0x80 ? static_cast<char>(code) : '?';
                } else if (c == 'n' || c == 'r' || c == 't' || c == 'b' || c == 'f') {
                    c = ' ';
                }
            }
            if (text.size() < 4096) text += c;
        }
        return Take('"');
    }

    // [[v, ...], ...] by column, or [[[p, ...], ...], ...] with the planes innermost.
    bool Image() {
        Blanks();
        if (at_ != end_ && *at_ == 'n') return Skip(1); // null beside an error
        if (sawImage_) return Fail("The camera's image answer holds two images");
        sawImage_ = true;
        if (!Take('[')) return Fail("The camera's image answer holds no image");
        if (Take(']')) return Fail("The camera's image has no size that reads");
        // Each value takes two characters at least.
        columns_.reserve(static_cast<size_t>(
            std::min<int64_t>((end_ - at_) / 2, std::min<int64_t>(most_.Width, kAlpacaLargestSide) *
                                                    std::min<int64_t>(most_.Height, kAlpacaLargestSide))));
        do {
            if (width_ == most_.Width || width_ == kAlpacaLargestSide) return Fail(TooLarge(width_ + 1, height_));
            if (!Column()) return false;
            ++width_;
        } while (Take(','));
        return Take(']');
    }

    bool Column() {
        if (!Take('[')) return false;
        int64_t length = 0;
        if (!Take(']')) {
            do {
                if (length == (width_ == 0 ? std::min<int64_t>(most_.Height, kAlpacaLargestSide) : height_))
                    return Fail(width_ == 0 ? TooLarge(1, length + 1) : Uneven());
                double value = 0;
                if (!Pixel(value)) return false;
                try {
                    columns_.push_back(Clip(value));
                } catch (const std::bad_alloc&) {
                    return Fail("No memory for the camera's image");
                }
                ++length;
            } while (Take(','));
            if (!Take(']')) return false;
        }
        if (width_ == 0) height_ = length;
        if (length == 0 || length != height_) return Fail(length == 0 ? "The camera's image has no size that reads" : Uneven());
        return true;
    }

    // A colour pixel is the array of its planes; the first counts.
    bool Pixel(double& value) {
        Blanks();
        if (at_ == end_ || *at_ != '[') return Number(value);
        ++at_;
        int64_t planes = 0;
        do {
            double plane = 0;
            if (++planes > kMostPlanes) return Fail("The camera's image has more than 4 colour planes");
            if (!Number(plane)) return false;
            if (planes == 1) value = plane;
        } while (Take(','));
        return Take(']');
    }

    std::string TooLarge(int64_t width, int64_t height) const {
        return "The camera's image of at least " + std::to_string(width) + " x " + std::to_string(height) +
               " is larger than the " + std::to_string(most_.Width) + " x " + std::to_string(most_.Height) +
               " the exposure asked for";
    }
    static std::string Uneven() { return "The camera's image has columns of different lengths"; }

    const char* at_;
    const char* const end_;
    const TBounds most_;
    std::vector<uint16_t> columns_; // x outer, y inner, as sent
    int64_t width_ = 0, height_ = 0;
    bool sawImage_ = false;
    double errorNumber_ = 0;
    std::string errorMessage_, error_;
};

} // namespace

bool ReadAlpacaImage(const std::string& body, TCameraFrame& frame, std::string& error, int maxWidth, int maxHeight) {
    const TBounds most{std::max(1, maxWidth), std::max(1, maxHeight)};
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && body[first] == '{') return TJsonImage(body, most).Read(frame, error);
    return ReadImageBytes(body, frame, error, most);
}
