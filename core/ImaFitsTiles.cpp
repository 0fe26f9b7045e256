#include "core/ImaFitsTiles.h"

#include "core/ImaFitsRice.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

namespace {

// Where a table column lies in its row and what it holds.
struct TColumn {
    long long Offset = -1;
    char Type = 0;    // the TFORM letter; P and Q are descriptors of the heap
    char Element = 0; // what a descriptor points at
    long long Repeat = 1;
    long long Width = 0;
};

// A TFORM value: [repeat]letter, and for P or Q the element letter and "(largest)".
bool ParseForm(const std::string& form, TColumn& column) {
    size_t at = 0;
    long long repeat = 0;
    bool digits = false;
    for (; at < form.size() && form[at] >= '0' && form[at] <= '9'; ++at, digits = true)
        if (__builtin_mul_overflow(repeat, 10, &repeat) || __builtin_add_overflow(repeat, form[at] - '0', &repeat))
            return false;
    if (at >= form.size()) return false;
    column.Repeat = digits ? repeat : 1;
    column.Type = form[at];
    long long bytes = 0;
    switch (column.Type) {
    case 'L':
    case 'A':
    case 'B': bytes = 1; break;
    case 'I': bytes = 2; break;
    case 'J':
    case 'E': bytes = 4; break;
    case 'K':
    case 'D':
    case 'C':
    case 'P': bytes = 8; break;
    case 'M':
    case 'Q': bytes = 16; break;
    case 'X': column.Width = (column.Repeat + 7) / 8; return true;
    default: return false;
    }
    if (column.Type == 'P' || column.Type == 'Q') column.Element = at + 1 < form.size() ? form[at + 1] : 0;
    return !__builtin_mul_overflow(column.Repeat, bytes, &column.Width);
}

// A whole deflate or gzip stream into exactly size bytes; false for any other length.
bool Inflate(const uint8_t* input, size_t inputSize, uint8_t* out, size_t size) {
    if (inputSize > UINT_MAX || size > UINT_MAX) return false;
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(inputSize);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(size);
    int result = inflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END && stream.avail_out == 0) {
        // Full: the stream may still have its end to give, but no more bytes.
        uint8_t more = 0;
        stream.next_out = &more;
        stream.avail_out = 1;
        result = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0) result = Z_DATA_ERROR;
    }
    const bool whole = result == Z_STREAM_END && stream.total_out == size;
    inflateEnd(&stream);
    return whole;
}

// What decoding a tile needs, read from the table's header and checked.
struct TTileTable {
    TColumn Data;
    long long RowBytes = 0, Rows = 0;
    size_t HeapStart = 0, HeapSize = 0;
    enum { Rice, Gzip, ShuffledGzip } Method = Rice;
    int SampleBytes = 0, BlockSize = 32;
    long long TileWidth = 0, TileHeight = 1;
};

bool ReadTable(const TFitsImageUnit& image, TTileTable& table, TFitsBufferError& error) {
    const TFitsStrings& header = image.Unit.Header;
    long long bitpix = 0, axes = 0, fields = 0, groups = 1, heapAt = 0;
    if (!GetFitsInteger(header, "BITPIX", bitpix) || bitpix != 8 || !GetFitsInteger(header, "NAXIS", axes) ||
        axes != 2 || !GetFitsInteger(header, "NAXIS1", table.RowBytes) ||
        !GetFitsInteger(header, "NAXIS2", table.Rows) || !GetFitsInteger(header, "TFIELDS", fields) || fields < 1 ||
        fields > 999 || (HasFitsKey(header, "GCOUNT") && (!GetFitsInteger(header, "GCOUNT", groups) || groups != 1)))
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its tile table's header does not read");
    // ReadFitsUnit has put the unit's data, rows and heap, inside the file.
    const long long rowsBytes = table.RowBytes * table.Rows;
    if (rowsBytes > static_cast<long long>(image.Unit.DataLength))
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its tile table is longer than its data");
    heapAt = rowsBytes;
    if (HasFitsKey(header, "THEAP") && (!GetFitsInteger(header, "THEAP", heapAt) || heapAt < rowsBytes ||
                                        heapAt > static_cast<long long>(image.Unit.DataLength)))
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its tile table's heap lies outside it");
    table.HeapStart = image.Unit.DataOffset + static_cast<size_t>(heapAt);
    table.HeapSize = image.Unit.DataLength - static_cast<size_t>(heapAt);

    long long offset = 0;
    bool scaled = false;
    for (long long n = 1; n <= fields; ++n) {
        TColumn column;
        const std::string form = GetFitsString(header, "TFORM" + std::to_string(n));
        if (!ParseForm(form, column) || __builtin_add_overflow(offset, column.Width, &column.Offset) ||
            column.Offset > table.RowBytes)
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its tile table's columns do not read");
        column.Offset = offset;
        offset += column.Width;
        const std::string name = GetFitsString(header, "TTYPE" + std::to_string(n));
        if (name == "COMPRESSED_DATA") table.Data = column;
        if (name == "ZSCALE" || name == "ZZERO") scaled = true;
    }
    if (table.Data.Offset < 0 || (table.Data.Type != 'P' && table.Data.Type != 'Q') || table.Data.Element != 'B' ||
        table.Data.Repeat != 1)
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its tile table has no column of compressed bytes");

    const std::string method = GetFitsString(header, "ZCMPTYPE");
    if (method == "RICE_1" || method == "RICE_ONE") table.Method = TTileTable::Rice;
    else if (method == "GZIP_1") table.Method = TTileTable::Gzip;
    else if (method == "GZIP_2") table.Method = TTileTable::ShuffledGzip;
    else return FailFitsBuffer(error, TFitsBufferFault::Unsupported, "it is compressed with '" + method + "', which is not read");
    const bool real = image.Bitpix == -32 || image.Bitpix == -64;
    if (image.Bitpix != 8 && image.Bitpix != 16 && image.Bitpix != 32 && !real)
        return FailFitsBuffer(error, TFitsBufferFault::Unsupported, "its compressed samples of ZBITPIX " +
                                                              std::to_string(image.Bitpix) + " are not read");
    if (real && (table.Method == TTileTable::Rice || scaled || GetFitsString(header, "ZQUANTIZ") != "NONE"))
        return FailFitsBuffer(error, TFitsBufferFault::Unsupported, "its quantized floating-point samples are not read");
    table.SampleBytes = std::abs(image.Bitpix) / 8;

    // The compression's parameters, as name and value pairs.
    for (int n = 1; n <= 999; ++n) {
        bool exists = false;
        const std::string name = GetFitsString(header, "ZNAME" + std::to_string(n), exists);
        if (!exists) break;
        long long value = 0;
        const bool reads = GetFitsInteger(header, "ZVAL" + std::to_string(n), value);
        if (name == "BLOCKSIZE" && (!reads || value < 1 || value > 65536))
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its Rice block size does not read");
        if (name == "BLOCKSIZE") table.BlockSize = static_cast<int>(value);
        if (name == "BYTEPIX" && (!reads || value != table.SampleBytes))
            return FailFitsBuffer(error, TFitsBufferFault::Unsupported,
                                  "its Rice BYTEPIX of " + std::to_string(value) + " for ZBITPIX " +
                                      std::to_string(image.Bitpix) + " is not read");
    }

    table.TileWidth = image.Width;
    long long tile = 0;
    for (long long n = 1; n <= 999; ++n) {
        const std::string key = "ZTILE" + std::to_string(n);
        if (!HasFitsKey(header, key)) continue;
        const long long length = n == 1 ? image.Width : n == 2 ? image.Height : 1;
        if (!GetFitsInteger(header, key, tile) || tile < 1 || (n <= 2 && tile > length))
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its " + key + " does not read");
        if (n > 2 && tile != 1)
            return FailFitsBuffer(error, TFitsBufferFault::Unsupported, "its tiles across planes are not read");
        if (n == 1) table.TileWidth = tile;
        if (n == 2) table.TileHeight = tile;
    }
    return true;
}

} // namespace

bool ReadTiledImage16(std::string_view file, const TFitsImageUnit& image, const TSampleTo16& convert, uint16_t* out,
                      TFitsBufferError& error) {
    TTileTable table;
    if (!ReadTable(image, table, error)) return false;
    const long long across = (image.Width + table.TileWidth - 1) / table.TileWidth;
    const long long down = (image.Height + table.TileHeight - 1) / table.TileHeight;
    if (table.Rows < across * down)
        return FailFitsBuffer(error, TFitsBufferFault::Damaged, "its tile table holds fewer tiles than its first plane");
    // One tile's samples at most, and their bytes: no more than the plane's own.
    const size_t most = static_cast<size_t>(table.TileWidth * table.TileHeight);
    std::vector<int32_t> samples;
    std::vector<uint8_t> bytes, shuffled;
    try {
        if (table.Method == TTileTable::Rice) samples.resize(most);
        else bytes.resize(most * static_cast<size_t>(table.SampleBytes));
        if (table.Method == TTileTable::ShuffledGzip) shuffled.resize(bytes.size());
    } catch (const std::bad_alloc&) {
        return FailFitsBuffer(error, TFitsBufferFault::NoMemory, "no memory for its tiles");
    }
    const auto* base = reinterpret_cast<const uint8_t*>(file.data());
    const int descriptor = table.Data.Type == 'P' ? 4 : 8;
    for (long long t = 0; t < across * down; ++t) {
        const long long x0 = t % across * table.TileWidth, y0 = t / across * table.TileHeight;
        const size_t w = static_cast<size_t>(std::min(table.TileWidth, image.Width - x0));
        const size_t h = static_cast<size_t>(std::min(table.TileHeight, image.Height - y0));
        const size_t count = w * h;
        const uint8_t* row = base + image.Unit.DataOffset + static_cast<size_t>(t * table.RowBytes + table.Data.Offset);
        // Signed as the table's integers are: a negative length or place is damage.
        const auto length = static_cast<int64_t>(descriptor == 4 ? static_cast<int64_t>(static_cast<int32_t>(FitsBigEndian(row, 4)))
                                                                 : static_cast<int64_t>(FitsBigEndian(row, 8)));
        const auto place = static_cast<int64_t>(descriptor == 4 ? static_cast<int64_t>(static_cast<int32_t>(FitsBigEndian(row + 4, 4)))
                                                                : static_cast<int64_t>(FitsBigEndian(row + 8, 8)));
        if (length < 0 || place < 0 || static_cast<uint64_t>(place) > table.HeapSize ||
            static_cast<uint64_t>(length) > table.HeapSize - static_cast<uint64_t>(place))
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "tile " + std::to_string(t + 1) + " lies outside the file");
        if (length == 0)
            return FailFitsBuffer(error, TFitsBufferFault::Unsupported, "tile " + std::to_string(t + 1) + " is stored uncompressed");
        const uint8_t* tile = base + table.HeapStart + static_cast<size_t>(place);
        uint16_t* target = out + static_cast<size_t>(y0 * image.Width + x0);
        const size_t stride = static_cast<size_t>(image.Width);
        if (table.Method == TTileTable::Rice) {
            if (!DecodeRice(tile, static_cast<size_t>(length), table.SampleBytes, table.BlockSize, samples.data(), count))
                return FailFitsBuffer(error, TFitsBufferFault::Damaged, "tile " + std::to_string(t + 1) + " does not decode");
            for (size_t j = 0; j < h; ++j)
                for (size_t i = 0; i < w; ++i) target[j * stride + i] = convert(static_cast<int64_t>(samples[j * w + i]));
            continue;
        }
        const size_t size = count * static_cast<size_t>(table.SampleBytes);
        uint8_t* inflated = table.Method == TTileTable::ShuffledGzip ? shuffled.data() : bytes.data();
        if (!Inflate(tile, static_cast<size_t>(length), inflated, size))
            return FailFitsBuffer(error, TFitsBufferFault::Damaged, "tile " + std::to_string(t + 1) + " does not decode");
        // Shuffled: the first byte of every sample, then the second of every sample, and so on.
        if (table.Method == TTileTable::ShuffledGzip)
            for (size_t k = 0; k < count; ++k)
                for (int m = 0; m < table.SampleBytes; ++m)
                    bytes[k * static_cast<size_t>(table.SampleBytes) + static_cast<size_t>(m)] =
                        shuffled[static_cast<size_t>(m) * count + k];
        for (size_t j = 0; j < h; ++j)
            ConvertSamples16(bytes.data() + j * w * static_cast<size_t>(table.SampleBytes), image.Bitpix, w, convert,
                             target + j * stride);
    }
    return true;
}
