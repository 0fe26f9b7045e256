#pragma once
// The recording camera drivers of tests/app/drivers, loaded by absolute path, and what they logged.
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>

inline std::string WindowDriverPath(const std::string& name) { return std::string(VELMORIX_WINDOW_DRIVERS) + "/" + name + ".so"; }

inline void* OpenWindowDriver(const std::string& name) { return ::dlopen(WindowDriverPath(name).c_str(), RTLD_NOW | RTLD_LOCAL); }

inline bool WindowDriverLoaded(const std::string& name) {
    void* handle = ::dlopen(WindowDriverPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

template <typename F>
F DriverEntry(void* library, const char* name) {
    return reinterpret_cast<F>(::dlsym(library, name));
}

inline std::string DriverLog(void* library) {
    return reinterpret_cast<const char*>(DriverEntry<intptr_t (*)()>(library, "record_log")());
}

inline void ResetDriver(void* library, int32_t startAnswer, int32_t exposingAnswer) {
    DriverEntry<void (*)(int32_t, int32_t)>(library, "record_reset")(startAnswer, exposingAnswer);
}

inline void HoldDriverTemperature(void* library, bool hold) {
    DriverEntry<void (*)(int32_t)>(library, "record_hold_temperature")(hold ? 1 : 0);
}

// The driver copied into the folder under another name; the handle of the copy.
inline void* InstallWindowDriver(const std::string& driver, const std::string& folder, const std::string& name) {
    const std::string target = folder + name;
    std::filesystem::copy_file(WindowDriverPath(driver), target, std::filesystem::copy_options::overwrite_existing);
    return ::dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
}
