#pragma once
// A host callback for the plug-in tests: it notes every request and answers the version request
// with the version a test sets.
#include "core/PluginAbi.h"

#include <string>
#include <vector>

struct TRecordingHost {
    static inline std::vector<std::string> requests;
    static inline intptr_t version = PLUGIN_HOST_VERSION;

    static intptr_t Callback(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t reserved) {
        requests.push_back(std::to_string(code) + " " + std::to_string(p1) + " " + std::to_string(p2) + " " +
                           std::to_string(p3) + " " + std::to_string(reserved));
        return code == HOST_VERSION ? version : 0;
    }
    static void Reset(intptr_t hostVersion = PLUGIN_HOST_VERSION) {
        requests.clear();
        version = hostVersion;
    }
};
