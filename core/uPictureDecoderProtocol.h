#pragma once
// What the picture decoder process and its client in core agree on. The process gets the file
// as its standard input and its name (for the format by extension) and mode as arguments; its
// answer on standard output is a sequence of records: a 32-bit little-endian tag and length,
// then that many bytes. A picture record is followed by pitch x height bytes of rows (bottom-up).
// The decoders' warnings are lines on its standard error.
#include <cstddef>
#include <cstdint>

inline constexpr const char* kPictureDecoderName = "velmorix-decoder";
inline constexpr const char* kDecodeNative = "native"; // standard bitmaps as 24 or 32 bits, other pixel types kept
inline constexpr const char* kDecode32Bits = "bits32"; // everything converted to 24 or 32 bits

// Record tags.
inline constexpr uint32_t kRecordSize = 0x455A4953;     // "SIZE": width, height before decoding
inline constexpr uint32_t kRecordPicture = 0x54434950;  // "PICT": type, bpp, width, height, pitch, transparent
inline constexpr uint32_t kRecordFailure = 0x4C494146;  // "FAIL": one of the failure codes
inline constexpr std::size_t kPictureRecordBytes = 24;

enum : uint32_t { dfUnknownFormat = 1, dfTooLarge = 2, dfUnreadable = 3 };

// Pixel types as they cross; each has one sample width (bits per pixel), the standard bitmap 24 or 32.
enum : uint32_t {
    ptBitmap = 1, ptUInt16, ptInt16, ptUInt32, ptInt32, ptFloat, ptRGB16, ptRGBA16, ptRGBF, ptRGBAF,
};

// The largest side of an image of the program.
inline constexpr uint32_t kDecoderMaxSide = 20000;
// Address space of the process before it knows the picture's size, and for every byte of pixels
// after: the decoded bitmap, its conversion and the decoder's own buffers.
inline constexpr uint64_t kDecoderBaseMemory = 192ull << 20;
inline constexpr uint64_t kDecoderMemoryPerPixelByte = 3;
// No decoder of these formats makes more pixels than this from one byte of file; a size far
// beyond it comes from a forged header.
inline constexpr uint64_t kMaxPixelsPerFileByte = 16384;

inline void PutRecordU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetRecordU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
