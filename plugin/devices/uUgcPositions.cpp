#include "plugin/devices/uUgcPositions.h"

#include <cstdint>
#include <iterator>

namespace {

// Per number the RA and Dec codes: code / 32400 * 180 (RA) or * 90 (Dec) degrees.
constexpr int16_t kUgcCodes[][2] = {
#include "data/UgcPositions.inc"
};
static_assert(std::size(kUgcCodes) == 12921);

} // namespace

void UgcPosition(int n, double& ra, double& dec) {
    ra = dec = 0;
    if (n < 1 || n > static_cast<int>(std::size(kUgcCodes))) return;
    ra = kUgcCodes[n - 1][0] / 32400.0 * 180;
    if (ra < 0) ra += 360;
    dec = kUgcCodes[n - 1][1] / 32400.0 * 90;
}
