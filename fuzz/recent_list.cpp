// The recent-file list on any bytes: its lines, their thumbnails and the list's lines again.
#include "FuzzFile.h"
#include "core/uRecentList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzBytes(FuzzFolder() + std::string(kRecentFileName), data, size);
    TRecentList list;
    list.Load(FuzzFolder());
    list.FileLines();
    return 0;
}
