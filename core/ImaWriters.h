#pragma once
// The one door of the save commands to the file writers: the format a save path stands for, and
// the writers of the image data and of the rendered view. Every writer goes through a temporary
// file and a rename, so a failed save leaves the target as it was and no partial file behind; a
// false answer is for the caller to report (ShowWriteError) and to keep the document modified.
#include <string>

class TBitmap;
class TQImage;

enum class TSaveFormat {
    Unknown,
    // Image data.
    Fits,     // 32-, 16- or 8-bit samples by the FITS writer's choice
    PngFits,  // 16- or 8-bit samples with the header in a text chunk
    TiffData, // 16- or 8-bit samples
    Ascii,    // the text matrix: size, kind, then one line per pixel
    Raw,      // headerless 32-bit floats, little-endian: plane by plane (red, green, blue), row 0 first
    // The rendered view.
    Jpeg,
    Png8,
    Png16,
    Tiff8,
    Tiff16,
    Bmp,
};

bool IsViewFormat(TSaveFormat format);

// The format of a path by its extension (case ignored), or Unknown when the dialog cannot write it.
// Data dialog: ".fit", ".fts", ".fits", ".png", ".tif", ".tiff", ".txt", ".raw", and ".bmp", ".jpg",
// ".jpeg" which save the view. View dialog: ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp", PNG and
// TIFF in 16 bits when sixteenBit.
TSaveFormat SaveFormatOf(const std::string& fileName, bool dataDialog, bool sixteenBit);
// The name typed with the "All files" filter: kept when its extension is one the dialog writes,
// else with ".fit" (data dialog) or ".jpg" (view dialog) appended.
std::string AllFilesSaveName(const std::string& typedName, bool dataDialog);

// Writes the image's data in a data format (false for a view format). FITS and PNG-FITS write the
// geometry cards of the stored sample type into the image's header first; a FITS file takes the
// wanted save code when it holds every value (SaveFitsFile).
[[nodiscard]] bool SaveImageData(TQImage& image, const std::string& fileName, TSaveFormat format, int fitsCode = 0);
// Writes the rendered view in a view format (false for a data format); jpegCompress is the
// program's compression 1..100 (the JpegCompress option).
[[nodiscard]] bool SaveImageView(const TBitmap& bitmap, const std::string& fileName, TSaveFormat format, int jpegCompress);
