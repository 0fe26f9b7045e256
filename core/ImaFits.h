#pragma once
// FITS image files: the reader of the image-reader table, the writer with its choice of sample
// type, the raw-sample readers that other readers share, and the program's own header keys that
// saving and importing put into an image's header.
//
// Layout: the header blocks, then one plane (NAXIS 2) or three (NAXIS 3 with NAXIS3 above 2,
// stored red, green, blue) of big-endian samples, each plane from row 0 (the bottom row, the
// image's row 0 too) upward.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

class TBWImage;
class TQImage;

// Raw-sample types of the shared readers.
enum : int {
    rsUInt8 = 0,
    rsInt16 = 1,
    rsUInt16 = 2,
    rsInt32 = 3,
    rsUInt32 = 4,
    rsFloat32 = 5,
    rsInt64 = 6,
    rsFloat64 = 7,
};

// Save codes of ChooseFitsBitpix: 17 is 16-bit stored with BZERO 32768, 33 is 32-bit float.
enum : int { fbUInt8 = 8, fbInt16 = 16, fbUInt16 = 17, fbInt32 = 32, fbFloat32 = 33 };

inline constexpr int kMaxImageSide = 20000;

// Reads a file with the extension ".fits", ".fit" or ".fts" (any case) into the image and leaves
// the result in its status bits: loaded with the header from the file, too large, or bad header
// (also for data shorter than the header announces). A file that is not a FITS image (another
// extension, an empty primary array) gets no bit. EImageOutOfMemory comes from the allocation.
void LoadFitsFile(TQImage& image, const std::string& fileName);
// The blank (NaN) samples of a floating-point FITS image file, which the image reads as 0; 0 for
// any other file.
int64_t CountFitsBlankPixels(const std::string& fileName);

// Faults in the memory the reads convert their samples in, ahead of the first read (at start, while
// the windows are built).
void PrepareFitsReadBuffers();
// One whole plane of raw samples from the file's position, converted to floats; swap for
// big-endian samples (the 64-bit types are always big-endian). False when the file ended before
// the plane did (the rest of the plane is then not file data) or for an unknown type.
bool ReadFitsPlane(std::istream& file, TBWImage& plane, int type, bool swap);
// Pixel-interleaved samples (types 0 to 5) row by row into the three planes of a colour image;
// the first three samples of a pixel are red, green, blue (blue, green, red when reversed), the
// others skipped. False for a monochrome image, another type, or a file that ended early.
bool ReadInterleavedRGB(std::istream& file, TQImage& image, int type, bool reversed, bool swap,
                        int samplesPerPixel);

// The narrowest save code that holds every plane's range; 33 for a real-float image. A wanted
// code (not 0) is chosen instead when it holds every value, so that files of one kind, such as a
// camera's series, keep one sample type whatever the values of each.
int ChooseFitsBitpix(const TQImage& image, int wanted = 0);
// Writes the geometry cards for the chosen type (ChooseFitsBitpix with wanted) into the image's
// header, then the file through a temporary file; false, with any old file left as it was, when
// it could not be written. Non-integral values of an image that is not real-float are rounded,
// half to even.
[[nodiscard]] bool SaveFitsFile(TQImage& image, const std::string& fileName, int wanted = 0);

// The keys of the options that saving adds (observatory, instrument, solution, display) and the
// annotation lines as annotation cards; an empty list removes the header's annotation cards.
void AddSaveKeys(TQImage& image, const std::vector<std::string>& annotationLines);
// The observatory and instrument keys for an image whose file had no FITS header.
void AddImportKeys(TQImage& image);
// The annotation lines held by the header's annotation cards.
void LoadAnnotationsFromHeader(const TQImage& image, std::vector<std::string>& annotationLines);
