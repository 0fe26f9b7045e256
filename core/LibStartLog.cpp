#include "core/LibStartLog.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

void MarkStartStep(const char* step) {
    static const char* const log = std::getenv("VELMORIX_START_LOG");
    static std::set<std::string> marked;
    if (log == nullptr || *log == '\0' || !marked.insert(step).second) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (std::FILE* file = std::fopen(log, "a")) {
        std::fprintf(file, "%s %lld\n", step, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(file);
    }
}
