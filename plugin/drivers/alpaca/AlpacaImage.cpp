#include "plugin/drivers/alpaca/AlpacaImage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The ImageBytes header: eleven 32-bit little-endian integers.
enum { kMetadataVersion, kErrorNumber, kClientTransaction, kServerTransaction, kDataStart, kImageType,
       kTransmissionType, kRank, kDimension1, kDimension2, kDimension3, kHeaderWords };
// Element types of the transmission.
enum { kUnknown = 0, kInt16 = 1, kInt32 = 2, kDouble = 3, kSingle = 4, kUInt64 = 5, kByte = 6, kInt64 = 7, kUInt16 = 8 };
constexpr int kLargestSide = 65535;

int32_t Word(const std::string& body, int index) {
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b) value = value << 8 | static_cast<unsigned char>(body[static_cast<size_t>(index * 4 + b)]);
    return static_cast<int32_t>(value);
}

uint16_t Clip(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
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

bool Sized(TCameraFrame& frame, int64_t width, int64_t height, std::string& error) {
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) {
        error = "The camera's image has no size that reads";
        return false;
    }
    frame.Width = static_cast<int>(width);
    frame.Height = static_cast<int>(height);
    frame.Pixels.assign(static_cast<size_t>(width * height), 0);
    return true;
}

bool ReadImageBytes(const std::string& body, TCameraFrame& frame, std::string& error) {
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
    if (!Sized(frame, width, height, error)) return false;
    // With planes, the plane index is the innermost.
    if (planes < 1 || static_cast<uint64_t>(start) + static_cast<uint64_t>(width * height * planes) * size > body.size()) {
        error = "The camera's image answer is cut short";
        return false;
    }
    const char* data = body.data() + start;
    for (int64_t x = 0; x < width; ++x)
        for (int64_t y = 0; y < height; ++y)
            frame.Pixels[static_cast<size_t>(y * width + x)] =
                Clip(Element(data + static_cast<size_t>((x * height + y) * planes) * size, type));
    return true;
}

bool ReadJsonImage(const std::string& body, TCameraFrame& frame, std::string& error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = "The camera's image answer is no JSON";
        return false;
    }
    const QJsonObject object = document.object();
    if (object.value("ErrorNumber").toInt() != 0) {
        error = "The camera refused its image: " + object.value("ErrorMessage").toString().toStdString();
        return false;
    }
    const QJsonArray columns = object.value("Value").toArray();
    const int64_t width = columns.size();
    const int64_t height = width > 0 ? columns.at(0).toArray().size() : 0;
    if (!Sized(frame, width, height, error)) return false;
    for (int64_t x = 0; x < width; ++x) {
        const QJsonArray column = columns.at(static_cast<qsizetype>(x)).toArray();
        if (column.size() != height) {
            error = "The camera's image has columns of different lengths";
            return false;
        }
        for (int64_t y = 0; y < height; ++y) {
            const QJsonValue value = column.at(static_cast<qsizetype>(y));
            // A colour pixel is the array of its planes.
            const double v = value.isArray() ? value.toArray().at(0).toDouble() : value.toDouble();
            frame.Pixels[static_cast<size_t>(y * width + x)] = Clip(v);
        }
    }
    return true;
}

} // namespace

bool ReadAlpacaImage(const std::string& body, TCameraFrame& frame, std::string& error) {
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && body[first] == '{') return ReadJsonImage(body, frame, error);
    return ReadImageBytes(body, frame, error);
}
