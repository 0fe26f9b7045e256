#pragma once
// What a loaded d_sync test driver counted (its sync_probe); -1 when the library is not loaded.
#include <dlfcn.h>

#include <cstdint>
#include <string>

inline int32_t SyncProbe(const std::string& library, int32_t what) {
    void* loaded = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) return -1;
    auto probe = reinterpret_cast<int32_t (*)(int32_t)>(::dlsym(loaded, "sync_probe"));
    const int32_t value = probe != nullptr ? probe(what) : -1;
    ::dlclose(loaded);
    return value;
}
