// Counts the calls of its finaliser, so that a test can see how often a library was finalised.
#define PROBE_EXPORT __attribute__((visibility("default")))

static int finalized;

PROBE_EXPORT void probe_finalize(int step) { finalized += step; }
PROBE_EXPORT int probe_finalized(void) { return finalized; }
