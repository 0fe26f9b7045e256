#pragma once
// Readers of the image table for data without a standard picture format: the text matrix and
// the headerless raw file that the user's raw options describe.
#include <string>

class TBitmap;
class TQImage;

// The file's extension (case ignored) occurs in the list, or the list holds "*.*".
bool ExtensionListed(const std::string& fileName, const std::string& extensions);

// ".txt", ".cnv": width, height, "MONO" or "COLOR" on the first three lines, then one line per
// pixel from row 0 (the bottom row) upward: one number, or red, green and blue between single blanks.
void ReadTextMatrixImage(const std::string& fileName, TBitmap* preview, TQImage& image);
// The custom raw file of the raw options, in slot 1 when their Priority is on, else in slot 18.
void ReadCustomRaw(const std::string& fileName, TQImage& image);
void ReadCustomRawFirst(const std::string& fileName, TBitmap* preview, TQImage& image);
void ReadCustomRawLast(const std::string& fileName, TBitmap* preview, TQImage& image);
