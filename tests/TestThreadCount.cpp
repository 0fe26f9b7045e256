// Linked into every test program: VELMORIX_TEST_THREADS=n runs the whole program as if the machine
// had n processors, so that each suite can be run with 1, 2 and 8 threads.
#include "core/LibThreads.h"

#include <cstdlib>

namespace {
const bool kThreadCountApplied = [] {
    if (const char* text = std::getenv("VELMORIX_TEST_THREADS")) SetProcessorCountOverride(std::atoi(text));
    return true;
}();
} // namespace
