#include "plugin/picamdesk/wheel/uWheelLibraries.h"

TWheelLibraries& WheelLibraries() {
    static TWheelLibraries libraries;
    return libraries;
}

void* OpenWheelLibrary(const std::string& name) {
    std::string error;
    const std::string path = SystemLibraryPath(name);
    void* library = path.empty() ? nullptr : OpenSharedLibrary(path, error);
    if (library == nullptr) LogWarning(TLogCategory::Wheel, path.empty() ? "No system library " + name : error);
    return library;
}
