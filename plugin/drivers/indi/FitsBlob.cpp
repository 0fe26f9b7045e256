#include "plugin/drivers/indi/FitsBlob.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

namespace {

constexpr size_t kFitsBlock = 2880;
// A .fits.fz's uncompressed file: the image's data and a header of up to this many blocks.
constexpr int64_t kLargestHeader = 2880 * 64;

std::string FitsText(int status) {
    char text[FLEN_STATUS] = "";
    fits_get_errstatus(status, text);
    return text;
}

std::string FitsError(int status) { return "The camera's frame does not read: " + FitsText(status); }

// The file, closed however the reading ends.
struct TMemoryFits {
    fitsfile* File = nullptr;
    ~TMemoryFits() {
        int status = 0;
        if (File != nullptr) fits_close_file(File, &status);
    }
};

bool Refuse(std::string& error, std::string why) {
    error = std::move(why);
    return false;
}

// A card's value as FITS writes one: a quoted string closed in the card, T or F, a number or a
// complex pair, or none. cfitsio copies other values past its buffers.
bool ValueReads(const std::string& value) {
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos || value[first] == '/' || value[first] == '(') return true;
    if (value[first] == '\'') {
        for (size_t at = first + 1; at < value.size(); ++at)
            if (value[at] == '\'') {
                if (at + 1 < value.size() && value[at + 1] == '\'') ++at; // a quote doubled
                else return true;
            }
        return false;
    }
    const char* text = value.c_str() + first;
    char* end = nullptr;
    std::strtod(text, &end);
    if (end == text && (*text == 'T' || *text == 'F')) end = const_cast<char*>(text) + 1;
    if (end == text) return false;
    while (*end == ' ') ++end;
    return *end == '\0' || *end == '/';
}

// The header cards of each unit of the file, read without cfitsio: a value that does not read,
// or a tile-compressed image with a tile, an axis or a block size of 0 (cfitsio divides by them
// while it only moves to the unit), makes the file damaged.
bool HeadersSound(const char* bytes, size_t size) {
    size_t at = 0;
    while (at + kFitsBlock <= size) {
        std::map<std::string, std::string> cards;
        bool ended = false;
        for (; at + 80 <= size && !ended; at += 80) {
            const std::string card(bytes + at, 80);
            const std::string key = card.substr(0, card.find_last_not_of(' ', 7) + 1);
            // cfitsio ends a header at any card that begins with END and holds no value.
            if (card.compare(0, 3, "END") == 0 && card[8] != '=') ended = true;
            else if (card[8] == '=' && !ValueReads(card.substr(9))) return false;
            // The value from the column after '=', as cfitsio takes it; a compression key given
            // twice counts as one that does not read.
            else if (card[8] == '=' && !cards.emplace(key, card.substr(9)).second && key[0] == 'Z') cards[key] = "?";
        }
        if (!ended) return true; // a header cut short: cfitsio refuses it
        at = (at + kFitsBlock - 1) / kFitsBlock * kFitsBlock;
        // A value that is no whole integer (cfitsio then takes 0) reads as -1.
        const auto integer = [&](const std::string& key, long long fallback) {
            const auto it = cards.find(key);
            if (it == cards.end()) return fallback;
            const char* text = it->second.c_str();
            char* end = nullptr;
            const long long value = std::strtoll(text, &end, 10);
            while (*end == ' ') ++end;
            return end != text && (*end == '\0' || *end == '/') ? value : -1LL;
        };
        if (cards.count("ZIMAGE") != 0) {
            const long long axes = integer("ZNAXIS", 0);
            if (axes < 1 || axes > 999) return false;
            for (long long n = 1; n <= axes; ++n)
                if (const long long length = integer("ZNAXIS" + std::to_string(n), 0), tile = integer("ZTILE" + std::to_string(n), 1);
                    length < 1 || tile < 1 || tile > length)
                    return false;
            // Rice's parameters (block size, bytes a pixel) are whole and positive whatever their
            // names say; cfitsio may take a parameter without its name.
            const auto type = cards.find("ZCMPTYPE");
            const bool rice = type != cards.end() && type->second.find("RICE") != std::string::npos;
            for (int n = 1; n <= 999; ++n) {
                const std::string key = "ZVAL" + std::to_string(n);
                if (cards.count(key) == 0) {
                    if (cards.count("ZNAME" + std::to_string(n)) == 0 && n > 2) break;
                    continue;
                }
                if (rice && integer(key, 1) < 1) return false;
            }
        }
        // Past the unit's data to the next header.
        const long long axes = integer("NAXIS", 0);
        long long data = axes > 0 ? 1 : 0;
        for (long long n = 1; n <= axes && n <= 999 && data > 0; ++n) {
            const long long length = integer("NAXIS" + std::to_string(n), 0);
            if (length < 0 || (length > 0 && data > static_cast<long long>(size) / length)) return true;
            data *= length;
        }
        const long long bits = std::llabs(integer("BITPIX", 8));
        const long long heap = integer("PCOUNT", 0), groups = integer("GCOUNT", 1);
        if (heap < 0 || heap > static_cast<long long>(size) || groups < 0 || groups > 1) return true;
        const long long bytesOf = (data + heap) * (bits / 8);
        if (bytesOf < 0 || bytesOf > static_cast<long long>(size - at)) return true;
        at += static_cast<size_t>((bytesOf + kFitsBlock - 1) / kFitsBlock * kFitsBlock);
    }
    return true;
}

// A tile-compressed image's tiles all lie inside the table's heap: cfitsio takes a tile's length
// as it stands and allocates it before reading.
bool TilesInHeap(fitsfile* file, int& status) {
    LONGLONG rows = 0, heap = 0;
    fits_get_num_rowsll(file, &rows, &status);
    fits_read_key(file, TLONGLONG, "PCOUNT", &heap, nullptr, &status);
    if (status != 0) return false;
    for (const char* name : {"COMPRESSED_DATA", "GZIP_COMPRESSED_DATA", "UNCOMPRESSED_DATA"}) {
        int column = 0, missing = 0;
        if (fits_get_colnum(file, CASEINSEN, const_cast<char*>(name), &column, &missing) != 0) continue;
        int type = 0;
        LONGLONG repeat = 0, width = 0;
        fits_get_coltypell(file, column, &type, &repeat, &width, &status);
        // A descriptor's element: its type code's size, whatever the column's own width says.
        const LONGLONG element = std::abs(type) == TBYTE || std::abs(type) == TSBYTE ? 1
                                 : std::abs(type) == TSHORT                           ? 2
                                 : std::abs(type) == TLONGLONG || std::abs(type) == TDOUBLE ? 8
                                                                                            : 4;
        for (LONGLONG row = 1; row <= rows && status == 0; ++row) {
            LONGLONG length = 0, offset = 0;
            fits_read_descriptll(file, column, row, &length, &offset, &status);
            if (status == 0 && (length < 0 || offset < 0 || length > heap || offset > heap - length * element))
                return false;
        }
    }
    return status == 0;
}

} // namespace

bool ReadFitsBlob(const void* bytes, size_t size, const TFitsBlobClaim& claim, TCameraFrame& frame,
                  std::string& error) {
    const bool compressed = claim.Format == ".fits.fz";
    if (!compressed && static_cast<int64_t>(size) != claim.Size)
        return Refuse(error, std::string(kFrameCameDamaged) + ": " + std::to_string(size) + " bytes of the " +
                                 std::to_string(claim.Size) + " it claims");
    // Read-only and of a fixed length, never grown. cfitsio reads whole blocks of 2880 bytes: a
    // file whose last block is not whole is read from a copy padded to its end (what the padding
    // stands for is checked against the true length below).
    std::vector<char> padded;
    void* memory = const_cast<void*>(bytes);
    size_t length = size;
    if (size % kFitsBlock != 0) {
        try {
            padded.assign(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
            padded.resize((size / kFitsBlock + 1) * kFitsBlock, '\0');
        } catch (const std::bad_alloc&) {
            return Refuse(error, "No memory for the camera's frame of " + std::to_string(size) + " bytes");
        }
        memory = padded.data();
        length = padded.size();
    }
    if (!HeadersSound(static_cast<const char*>(memory), length))
        return Refuse(error, std::string(kFrameCameDamaged) + ": its header does not read");
    TMemoryFits fits;
    int status = 0;
    if (fits_open_memfile(&fits.File, "frame.fits", READONLY, &memory, &length, 0, nullptr, &status) != 0) {
        fits.File = nullptr;
        return Refuse(error, FitsError(status));
    }
    // An fpack file keeps its image in the extension after an empty primary.
    int axes = 0, bitpix = 0;
    long dimensions[3] = {0, 0, 1};
    while (status == 0) {
        int type = 0;
        fits_get_hdu_type(fits.File, &type, &status);
        if (status == 0 && type == IMAGE_HDU) {
            fits_get_img_dim(fits.File, &axes, &status);
            if (status == 0 && axes >= 2) break;
        }
        fits_movrel_hdu(fits.File, 1, nullptr, &status);
    }
    if (status == 0) fits_get_img_param(fits.File, std::min(axes, 3), &bitpix, &axes, dimensions, &status);
    if (status != 0) return Refuse(error, FitsError(status));
    if (dimensions[0] <= 0 || dimensions[1] <= 0 || dimensions[0] > 65535 || dimensions[1] > 65535)
        return Refuse(error, "The camera's frame has no image");
    if (dimensions[0] > claim.MaxWidth || dimensions[1] > claim.MaxHeight)
        return Refuse(error, "The camera's frame of " + std::to_string(dimensions[0]) + " x " +
                                 std::to_string(dimensions[1]) + " is larger than the " +
                                 std::to_string(claim.MaxWidth) + " x " + std::to_string(claim.MaxHeight) +
                                 " the exposure asked for");
    const int64_t pixels = static_cast<int64_t>(dimensions[0]) * dimensions[1];
    const int64_t data = pixels * std::max<int64_t>(dimensions[2], 1) * (std::abs(bitpix) / 8);
    // The size is that of the file before compression: its image's data must fit in it.
    if (compressed && (claim.Size < data || claim.Size > data + kLargestHeader))
        return Refuse(error, std::string(kFrameCameDamaged) + ": an image of " + std::to_string(data) +
                                 " bytes in a file that claims " + std::to_string(claim.Size));
    // cfitsio reads a file that ends early as if zeros followed, and a table's rows wherever they
    // are said to be: the bytes must reach the end of the image's data (of the compressed table's
    // last block) before anything of it is read.
    const bool tiled = fits_is_compressed_image(fits.File, &status) != 0;
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    fits_get_hduaddrll(fits.File, &headStart, &dataStart, &dataEnd, &status);
    if (status != 0) return Refuse(error, FitsError(status));
    const int64_t needed = tiled ? dataEnd - static_cast<int64_t>(kFitsBlock - 1) : dataStart + data;
    if (needed > static_cast<int64_t>(size))
        return Refuse(error, std::string(kFrameCameDamaged) + ": the file ends " +
                                 std::to_string(needed - static_cast<int64_t>(size)) + " bytes before its image");
    if (tiled && !TilesInHeap(fits.File, status))
        return Refuse(error, std::string(kFrameCameDamaged) + ": a compressed tile lies outside the file");
    try {
        frame.Pixels.assign(static_cast<size_t>(pixels), 0);
    } catch (const std::bad_alloc&) {
        frame.Pixels = {};
        return Refuse(error, "No memory for the camera's frame of " + std::to_string(dimensions[0]) + " x " +
                                 std::to_string(dimensions[1]));
    }
    frame.Width = static_cast<int>(dimensions[0]);
    frame.Height = static_cast<int>(dimensions[1]);
    int anyNull = 0;
    unsigned short none = 0;
    fits_read_img(fits.File, TUSHORT, 1, pixels, &none, frame.Pixels.data(), &anyNull, &status);
    // Values out of the 16-bit range are clipped by the conversion; that is no failure.
    if (status == NUM_OVERFLOW) status = 0;
    if (status != 0) {
        frame.Pixels = {};
        // The data ends before the image does (or a compressed tile does not read).
        return Refuse(error, std::string(kFrameCameDamaged) + ": " + FitsText(status));
    }
    char date[FLEN_VALUE] = "";
    int missing = 0;
    fits_read_key(fits.File, TSTRING, "DATE-OBS", date, nullptr, &missing);
    frame.DateObs = missing == 0 ? date : "";
    return true;
}
