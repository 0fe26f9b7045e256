#pragma once
// Reader of the image table for the RAW files of digital cameras: the pixels from the RAW
// decoding library (frelkin.so), the metadata from the file itself (TIFF tags, CIFF records).
#include <cstdint>
#include <istream>
#include <string>

class TBitmap;
class TQImage;

// A file whose extension the DSLR options list, while the library is there. A preview decodes
// at half size in colour; its geometry cards give the full size.
void ReadCameraRawImage(const std::string& fileName, TBitmap* preview, TQImage& image);

// The FITS card lines (CR LF between them) of a CIFF file's records: "II", the header length and
// "HEAP", then the heap to the end of the file. Damaged records only shorten the text.
void ReadCiffInfo(const std::string& fileName, std::string& text);
// The records of the heap of length bytes at start, in table order, appended to text: the capture
// time as DATE-OBS, the texts as COMMENT cards. Nested heaps are followed 8 deep, and at most 256
// heaps in one walk, so that heaps that contain themselves end.
void ReadCiffHeap(std::istream& file, int64_t start, int64_t length, std::string& text);
