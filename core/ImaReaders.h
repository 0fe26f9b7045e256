#pragma once
// The image-reader table: every image the program opens from a file goes through LoadImageFile,
// which hands the file to the readers of the table in their fixed order until one takes it,
// then derives the range, background and display levels a new image needs.
//
// A reader recognises its files by name or content. It leaves a file that is not its own without
// status bits; for its own file it fills the image and sets sfRecognised, or sets sfFailed with
// the reason bits. preview is null for a real load; for a preview it is the bitmap that is to
// receive a thumbnail. Readers may throw (EImageOutOfMemory from the allocation).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TBitmap;
class TQImage;

using TImageReader = void (*)(const std::string& fileName, TBitmap* preview, TQImage& image);

inline constexpr int kImageReaderSlots = 30;
// The pseudo file name of the picture on the clipboard.
inline constexpr const char* kClipboardFileName = "Clipboard_.bmp";
// The camera RAW decoding library, looked up in the program folder.
inline constexpr const char* kRawLibraryName = "frelkin.so";

// The entry points of the camera RAW decoding library; all null when it is absent.
struct TRawDecoder {
    int32_t (*Initialize)(const char* fileName, int32_t mode, const char16_t* fileName16) = nullptr;
    void (*Time)(double* secondsSince1970) = nullptr;
    void (*Activate)(int32_t* width, int32_t* height) = nullptr;
    void (*Finalize)(float* red, float* green, float* blue) = nullptr;
    bool Available() const { return Initialize && Time && Activate && Finalize; }
};

// Fills the table and binds the RAW library (once; later calls do nothing). LoadImageFile calls
// it too, so the table is ready whoever loads first.
void InitImageReaders();
// Releases the RAW library; the decoder is inert afterwards.
void FreeImageReaders();
const TRawDecoder& RawDecoder();
// Runs the calls of one decoding under the lock that the library's release takes too: the
// library keeps the decoded image from one call to the next.
void WithRawDecoder(const std::function<void(const TRawDecoder&)>& calls);
// The reader of a slot, null for an empty slot.
TImageReader ImageReaderAt(int slot);
// Test hook: puts a reader into a slot and returns the one it replaces.
TImageReader ReplaceImageReader(int slot, TImageReader reader);

// The result is in the image's status bits; with sfRecognised the image has its range,
// background and display levels, and a preview bitmap its thumbnail.
void LoadImageFile(const std::string& fileName, TBitmap* preview, TQImage& image);
// A new image, or null after an error box (when warn) with "Out of memory" or "Incompatible file
// format", the caption "Open" and the file name on a second line.
std::unique_ptr<TQImage> LoadImageFileOrWarn(const std::string& fileName, bool warn);
// A ".sta" or ".txt" file whose first 30 bytes hold "star file" from the ninth character on.
bool IsStarFile(const std::string& fileName);
// A regular file (no FIFO, device or folder) of at least 4 bytes: the only kind the readers get.
bool FileHasData(const std::string& fileName);
// The mean of the files (one name per line), rounded to integers, with NCOMBINE; one file comes
// back as it was loaded. Null when the list is empty, a file fails or a size differs.
std::unique_ptr<TQImage> AverageFiles(const std::string& fileList);
