// The calibration dialog's files from arbitrary bytes: the recent file sets and every set they
// restore, the extra operations, and the "#PREPROCESSING" parameter text applied to a recording
// target. Any outcome is fine, a crash or a runaway allocation is not.
#include "FuzzFile.h"
#include "dialogs/calibration/uPPFiles.h"

#include <string_view>

namespace {

class TCountingTarget : public TPreprocSetTarget {
public:
    void ClearFileLists() override { ++calls; }
    void AddFile(int, const std::string& path) override { calls += path.size() > 0 ? 1 : 2; }
    void SetAlignMethod(int method) override { calls += method; }
    void SetResultMethod(int index) override { calls += index; }
    void SetExtraFilters(bool on) override { calls += on; }
    void SetSaveAllImages(bool on) override { calls += on; }
    void SetSaveFolder(const std::string& folder) override { calls += folder.size(); }
    size_t calls = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile(data, size, ".ini");
    TPPFiles sets;
    sets.LoadFromFile(path);
    for (const std::string& title : sets.ListTitles())
        for (int tag = 10; tag < 20; ++tag) {
            TPreprocEntries entries;
            sets.RestoreSet(title, tag, entries);
        }
    sets.StoreSet("fuzz", 10, {});
    sets.SaveToFile(FuzzFolder() + "back.ini");
    LoadOperationsFile(path);
    TCountingTarget target;
    LoadPreprocessingSet(std::string_view(reinterpret_cast<const char*>(data), size), target);
    return 0;
}
