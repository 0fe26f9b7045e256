// The plate-solving catalogue from arbitrary bytes, then field queries and box searches over the sky: a refused file or
// the zone exception is fine, a crash or a read outside the records is not.
#include "FuzzFile.h"
#include "engine/PlateSolveDb.h"

#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string path = FuzzFolder() + kPlateSolveDbName;
    WriteFuzzBytes(path, data, size);
    FreePlateSolveDb();
    try {
        if (!LoadPlateSolveDb(FuzzFolder())) return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::vector<TPlateSolveStar> items(899);
    for (double dec : {-90.0, -30.0, 0.0, 60.0, 89.5})
        for (double ra : {0.0, 0.0001, 179.9, 359.9999})
            for (double field : {0.05, 1.0, 30.0}) {
                QueryPlateSolveDb(items, field, field, dec, ra);
                // The atlas' box search, its window wrapping through 0 and over the whole circle.
                std::vector<TPlateSolveEntry> stars;
                FindPlateSolveStars(ra, field * 7, dec - field, dec + field, 167, stars);
            }
    return 0;
}
