// Camera RAW files on any bytes, decoded through the program's RAW library (frelkin.so, built
// beside): as an image and as a preview. Any status is fine; a crash or a hang is not.
#include "FuzzFile.h"
#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibFolders.h"
#include "core/uCameraRaw.h"
#include "core/uVelmorix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        SetProgramFolderOverride(VELMORIX_RAW_LIBRARY_FOLDER);
        Options().Dslr.FileExt = "*.cr2";
        return true;
    }();
    (void)ready;
    const std::string path = WriteFuzzFile(data, size, ".cr2");
    {
        TQImage image;
        ReadCameraRawImage(path, nullptr, image);
    }
    TQImage image;
    TBitmap preview;
    ReadCameraRawImage(path, &preview, image);
    return 0;
}
