// The loader opens libraries by absolute path only, names what it cannot find and finalises each
// library once.
#include "core/LibSharedLibrary.h"

#include <gtest/gtest.h>

namespace {

const std::string kProbe = VELMORIX_LOADER_PROBE;

int FinalizedCount(void* library) {
    std::string error;
    int (*count)() = nullptr;
    return BindSharedLibraryEntry(library, "probe_finalized", count, error) ? count() : -1;
}

} // namespace

TEST(SharedLibrary, OnlyAnAbsolutePathIsOpened) {
    const std::string file = kProbe.substr(kProbe.find_last_of('/') + 1);
    for (const std::string& path : {file, "./" + file, std::string()}) {
        std::string error;
        EXPECT_EQ(OpenSharedLibrary(path, error), nullptr) << path;
        EXPECT_NE(error.find("absolute"), std::string::npos) << error;
    }
    std::string error;
    void* library = OpenSharedLibrary(kProbe, error);
    ASSERT_NE(library, nullptr) << error;
    CloseSharedLibrary(library);
}

TEST(SharedLibrary, FailuresSayWhatWasMissing) {
    std::string error;
    EXPECT_EQ(OpenSharedLibrary("/nonexistent/d_none.so", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/d_none.so"), std::string::npos) << error;

    void* library = OpenSharedLibrary(kProbe, error);
    ASSERT_NE(library, nullptr) << error;
    void (*entry)() = nullptr;
    EXPECT_FALSE(BindSharedLibraryEntry(library, "probe_missing", entry, error));
    EXPECT_EQ(entry, nullptr);
    EXPECT_NE(error.find("probe_missing"), std::string::npos) << error;
    EXPECT_EQ(SharedLibraryEntry(nullptr, "probe_finalize", error), nullptr);
    CloseSharedLibrary(library);
}

TEST(SharedLibrary, EachLibraryIsFinalisedOnceWhileItStaysOpen) {
    std::string error;
    void* library = OpenSharedLibrary(kProbe, error);
    ASSERT_NE(library, nullptr) << error;
    // A second owner of the same library shares its one finalisation.
    void* again = OpenSharedLibrary(kProbe, error);
    ASSERT_EQ(again, library);
    const auto finalise = [](void (*entry)(int)) { entry(1); };
    EXPECT_TRUE(FinalizeSharedLibraryOnce<void (*)(int)>(library, "probe_finalize", finalise));
    EXPECT_FALSE(FinalizeSharedLibraryOnce<void (*)(int)>(again, "probe_finalize", finalise));
    EXPECT_FALSE(FinalizeSharedLibraryOnce<void (*)(int)>(library, "probe_missing", finalise));
    EXPECT_EQ(FinalizedCount(library), 1);
    CloseSharedLibrary(again);
    EXPECT_FALSE(FinalizeSharedLibraryOnce<void (*)(int)>(library, "probe_finalize", finalise));
    EXPECT_EQ(FinalizedCount(library), 1);
    CloseSharedLibrary(library);

    // Loaded anew, it is a new library with a finalisation of its own.
    void* reloaded = OpenSharedLibrary(kProbe, error);
    ASSERT_NE(reloaded, nullptr) << error;
    EXPECT_TRUE(FinalizeSharedLibraryOnce<void (*)(int)>(reloaded, "probe_finalize", finalise));
    CloseSharedLibrary(reloaded);
}

TEST(SharedLibrary, SystemLibrariesAreFoundByNameInTheSystemFolders) {
    const std::string c = SystemLibraryPath("libc.so.6");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.front(), '/');
    std::string error;
    void* library = OpenSharedLibrary(c, error);
    EXPECT_NE(library, nullptr) << error;
    CloseSharedLibrary(library);
    EXPECT_EQ(SystemLibraryPath("libvelmorix-none.so.0"), "");
    EXPECT_EQ(SystemLibraryPath("sub/libc.so.6"), "");
    EXPECT_EQ(SystemLibraryPath(kProbe), kProbe);
}
