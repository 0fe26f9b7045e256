#include "core/ImaFitsBuffer.h"

#include "core/ImaFitsTiles.h"
#include "core/ImaFitsTo16.h"
#include "core/LibStrings.h"

#include <charconv>
#include <cmath>
#include <new>

namespace {

constexpr size_t kBlock = kFitsBlockSize;
constexpr size_t kCard = kFitsCardWidth;
// A camera's header is a few blocks; this many hold any real one.
constexpr size_t kMostHeaderCards = 36 * 200;
constexpr int kMostUnits = 64;
constexpr long long kMostPlanes = 65535;
// Axes whose product passes this are damage whatever the buffer holds.
constexpr long long kMostElements = 1LL << 56;

size_t WholeBlocks(size_t length) { return (length + kBlock - 1) / kBlock * kBlock; }

bool IsEndCard(std::string_view raw) {
    return raw.substr(0, 8) == "END     " && raw.find_first_not_of(' ', 8) == std::string_view::npos;
}

bool Logical(const TFitsStrings& header, std::string_view key) {
    const int index = FindFitsKey(header, key);
    if (index < 0) return false;
    const std::string& card = header[index];
    const size_t at = card.find_first_not_of(' ', 9);
    return at != std::string::npos && card[at] == 'T';
}

// The product of the axes' lengths, false past limit.
bool AxesProduct(const TFitsStrings& header, const char* prefix, long long axes, long long first, long long limit,
                 long long& product, TFitsBufferError& error) {
    product = 1;
    for (long long n = first; n <= axes; ++n) {
        long long length = 0;
        const std::string key = prefix + std::to_string(n);
        if (!GetFitsInteger(header, key, length) || length < 0)
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its " + key + " does not read");
        if (length != 0 && product > limit / length)
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its axes hold more than the file");
        product *= length;
    }
    return true;
}

} // namespace

bool FailFitsBuffer(TFitsBufferError& error, TFitsBufferFault fault, std::string text) {
    error.Fault = fault;
    error.Text = std::move(text);
    return false;
}

bool GetFitsInteger(const TFitsStrings& header, std::string_view key, long long& value) {
    const int index = FindFitsKey(header, key);
    if (index < 0) return false;
    const std::string& card = header[index];
    size_t at = card.find_first_not_of(' ', 9);
    if (at == std::string::npos) return false;
    if (card[at] == '+') ++at;
    const auto [end, failure] = std::from_chars(card.data() + at, card.data() + card.size(), value);
    if (failure != std::errc()) return false;
    const std::string_view rest = TrimText(std::string_view(end, card.data() + card.size() - end));
    return rest.empty() || rest[0] == '/';
}

bool ReadFitsUnit(std::string_view file, size_t offset, TFitsUnit& unit, TFitsBufferError& error) {
    unit = {};
    bool ended = false;
    size_t at = offset;
    for (size_t cards = 0; !ended; ++cards, at += kCard) {
        if (at + kCard > file.size()) return FailFitsBuffer(error, TFitsBufferFault::Damaged, "a header ends before its END");
        if (cards == kMostHeaderCards) return FailFitsBuffer(error, TFitsBufferFault::Damaged, "a header never ends");
        const std::string_view raw = file.substr(at, kCard);
        ended = IsEndCard(raw);
        std::string card = FitsCardFromFile(raw);
        if (!card.empty()) unit.Header.Add(std::move(card));
    }
    const TFitsStrings& header = unit.Header;
    long long bitpix = 0, axes = 0, heap = 0, groups = 1;
    if (!GetFitsInteger(header, "BITPIX", bitpix) ||
        (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != 64 && bitpix != -32 && bitpix != -64))
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its BITPIX does not read");
    if (!GetFitsInteger(header, "NAXIS", axes) || axes < 0 || axes > 999)
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its NAXIS does not read");
    if ((HasFitsKey(header, "PCOUNT") && (!GetFitsInteger(header, "PCOUNT", heap) || heap < 0)) ||
        (HasFitsKey(header, "GCOUNT") && (!GetFitsInteger(header, "GCOUNT", groups) || groups < 0)))
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its PCOUNT or GCOUNT does not read");
    long long elements = 0;
    if (axes > 0 && !AxesProduct(header, "NAXIS", axes, 1, kMostElements, elements, error)) return false;
    const long long bytes = std::llabs(bitpix) / 8;
    long long data = 0;
    if (__builtin_add_overflow(elements, heap, &data) || __builtin_mul_overflow(data, groups, &data) ||
        __builtin_mul_overflow(data, bytes, &data) || data > kMostElements)
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its axes hold more than any file");
    unit.DataOffset = WholeBlocks(at);
    const auto length = static_cast<uint64_t>(data);
    if (unit.DataOffset > file.size() || length > file.size() - unit.DataOffset) {
        // The header read; the data it announces do not all lie in the buffer.
        unit.Missing = static_cast<size_t>(unit.DataOffset + length - file.size());
        return true;
    }
    unit.DataLength = static_cast<size_t>(length);
    unit.End = unit.DataOffset + WholeBlocks(unit.DataLength);
    return true;
}

bool FitsUnitWhole(const TFitsUnit& unit, TFitsBufferError& error) {
    if (unit.Missing == 0) return true;
    return FailFitsBuffer(error, TFitsBufferFault::Damaged,
                          "the file ends " + std::to_string(unit.Missing) + " bytes before its data do");
}

bool FindFitsImage(std::string_view file, long long maxWidth, long long maxHeight, TFitsImageUnit& image,
                   TFitsBufferError& error) {
    image = {};
    if (!file.starts_with("SIMPLE  =")) return FailFitsBuffer(error, TFitsBufferFault::Damaged, "it is no FITS file");
    size_t offset = 0;
    for (int n = 0; n < kMostUnits && offset < file.size(); ++n) {
        TFitsUnit unit;
        if (!ReadFitsUnit(file, offset, unit, error)) return false;
        offset = unit.End;
        const TFitsStrings& header = unit.Header;
        const std::string extension = n == 0 ? "IMAGE" : GetFitsString(header, "XTENSION");
        const bool tiled = extension == "BINTABLE" && Logical(header, "ZIMAGE");
        if (extension != "IMAGE" && !tiled) {
            if (!FitsUnitWhole(unit, error)) return false;
            continue;
        }
        const char* prefix = tiled ? "ZNAXIS" : "NAXIS";
        long long axes = 0;
        if (!GetFitsInteger(header, prefix, axes) || axes < 2 || axes > 999) {
            if (!FitsUnitWhole(unit, error)) return false;
            continue;
        }
        long long width = 0, height = 0, planes = 1;
        if (!GetFitsInteger(header, std::string(prefix) + "1", width) ||
            !GetFitsInteger(header, std::string(prefix) + "2", height) || width < 0 || height < 0)
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its axes do not read");
        if (width > maxWidth || height > maxHeight)
            return FailFitsBuffer(error, TFitsBufferFault::TooLarge,
                                  "its image of " + std::to_string(width) + " x " + std::to_string(height));
        if (!AxesProduct(header, prefix, axes, 3, kMostPlanes, planes, error) || !FitsUnitWhole(unit, error))
            return false;
        if (width == 0 || height == 0 || planes == 0) continue;
        long long bitpix = 0;
        if (tiled && !GetFitsInteger(header, "ZBITPIX", bitpix))
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its ZBITPIX does not read");
        if (!tiled) GetFitsInteger(header, "BITPIX", bitpix);
        image.Tiled = tiled;
        image.Bitpix = static_cast<int>(bitpix);
        image.Width = width;
        image.Height = height;
        image.Planes = planes;
        image.Unit = std::move(unit);
        return true;
    }
    return FailFitsBuffer(error, TFitsBufferFault::Damaged, "it holds no image");
}

bool ReadFitsImage16(std::string_view file, const TFitsImageUnit& image, std::vector<uint16_t>& pixels,
                     TFitsBufferError& error) {
    TSampleTo16 convert;
    if (!convert.FromHeader(image.Unit.Header))
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its BSCALE or BZERO is no finite number");
    const size_t count = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
    try {
        pixels.assign(count, 0);
    } catch (const std::bad_alloc&) {
        pixels = {};
        return FailFitsBuffer(error, TFitsBufferFault::NoMemory,
                    "no memory for " + std::to_string(image.Width) + " x " + std::to_string(image.Height));
    }
    if (image.Tiled) {
        if (ReadTiledImage16(file, image, convert, pixels.data(), error)) return true;
        pixels = {};
        return false;
    }
    const size_t bytes = static_cast<size_t>(std::abs(image.Bitpix) / 8);
    if (count > image.Unit.DataLength / bytes) {
        pixels = {};
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its data are shorter than its image");
    }
    ConvertSamples16(reinterpret_cast<const uint8_t*>(file.data()) + image.Unit.DataOffset, image.Bitpix, count,
                     convert, pixels.data());
    return true;
}
