#pragma once
// FITS files held in memory (a camera's frame as it came): the header-and-data units found with
// every length checked against the buffer, and the first plane of an image unit, plain or
// tile-compressed, as 16-bit values. Nothing is allocated before its size is known and checked.
#include "core/ImaFitsHeader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One header-and-data unit: its cards and where its data lie in the buffer (the data's own
// length, without the padding to a whole block, which a buffer's last unit may lack).
struct TFitsUnit {
    TFitsStrings Header;
    size_t DataOffset = 0;
    size_t DataLength = 0;
    size_t End = 0;     // where the next unit's header starts (past the padding)
    size_t Missing = 0; // the bytes of data the header announces past the buffer's end
};

// Why a buffer did not give its image.
enum class TFitsBufferFault {
    None,
    Damaged,     // a header that does not read or end, a length past the buffer, a tile that does not decode
    Unsupported, // a sample type, compression or tiling this reader does not read
    TooLarge,    // larger than the bound the caller gave, refused before its pixels are allocated
    NoMemory,
};

struct TFitsBufferError {
    TFitsBufferFault Fault = TFitsBufferFault::None;
    std::string Text;
};

// Sets the error; false, for the readers to return.
bool FailFitsBuffer(TFitsBufferError& error, TFitsBufferFault fault, std::string text);

// A header's integer: the whole value a plain integer (sign, digits, blanks, a comment); false
// when the key is absent or holds anything else.
bool GetFitsInteger(const TFitsStrings& header, std::string_view key, long long& value);

// The unit whose header starts at offset: its header up to END, its data length from BITPIX,
// NAXISn, PCOUNT and GCOUNT computed without overflow. Data that do not all lie in the buffer
// are told by Missing (their offset, length and end are then 0), for FitsUnitWhole to refuse.
bool ReadFitsUnit(std::string_view file, size_t offset, TFitsUnit& unit, TFitsBufferError& error);
bool FitsUnitWhole(const TFitsUnit& unit, TFitsBufferError& error);

// The first image of two or more axes in the buffer: a primary or IMAGE unit with data, or a
// tile-compressed image (a binary table with ZIMAGE = T). Its width and height are those of the
// image, not of a table. An image wider or higher than the bounds is TooLarge, told before
// whether its data are whole.
struct TFitsImageUnit {
    TFitsUnit Unit;
    bool Tiled = false;
    int Bitpix = 0;
    long long Width = 0, Height = 0, Planes = 1;
};
bool FindFitsImage(std::string_view file, long long maxWidth, long long maxHeight, TFitsImageUnit& image,
                   TFitsBufferError& error);

// The first plane of an image FindFitsImage found, as 16-bit values in the file's order: BSCALE
// and BZERO applied, rounded half to even, clipped to 0..65535 (blank floats read 0); pixels is
// resized to width x height.
bool ReadFitsImage16(std::string_view file, const TFitsImageUnit& image, std::vector<uint16_t>& pixels,
                     TFitsBufferError& error);
