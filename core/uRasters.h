#pragma once
// Readers of the image table for the pictures other programs write: the clipboard picture, BMP
// and DIB, and every further format FreeImage can load (also the fallback of the TIFF and PNG
// readers); and the steps all picture readers share, with their thumbnail for the open dialog.
#include "core/ImaFits.h"

#include <initializer_list>
#include <string>
#include <string_view>

class TBitmap;
class TQImage;

// The extension of the file name (with its dot, case ignored) is one of extensions.
bool HasFileExtension(const std::string& fileName, std::initializer_list<std::string_view> extensions);

// The bitmap's width W is the square the thumbnail must fit: the bitmap becomes W high (width <
// height) or W wide, the other side in the picture's proportion and at least 1.
void FitBitmapAspect(TBitmap& bitmap, int width, int height);
// The source over the whole target: each target pixel the mean of the source pixels it covers.
void StretchBitmapInto(const TBitmap& source, TBitmap& target);
// A decoded picture into the image: colour geometry with BITPIX 8 and the 8-bit picture status;
// with a preview bitmap only the thumbnail (sfRendered), else the pixels, colour only when some
// pixel is coloured.
void StorePicture(const TBitmap& picture, TBitmap* preview, TQImage& image);

// Width and height of a BMP file's header (absolute values); 0 and 0 when it is not one.
void ReadBmpSize(const std::string& fileName, int& width, int& height);
// Any picture FreeImage can read into a 24- or 32-bit bitmap; false when it cannot.
bool LoadPictureBitmap(const std::string& fileName, TBitmap& bitmap);

// Readers of the table, (file name, preview bitmap or null, image).
void ReadClipboardImage(const std::string& fileName, TBitmap* preview, TQImage& image);
void ReadBmpImage(const std::string& fileName, TBitmap* preview, TQImage& image);
// The first frame of an AVI video.
void ReadAviImage(const std::string& fileName, TBitmap* preview, TQImage& image);
void ReadFreeImageFormats(const std::string& fileName, TBitmap* preview, TQImage& image);
// Any picture FreeImage loads, by its pixel type: 8-bit pictures as colour, 16- and 32-bit integer
// and float grey as monochrome, 16-bit and float RGB as colour; alpha into the mask.
void ReadFreeImageFile(const std::string& fileName, TQImage& image);
