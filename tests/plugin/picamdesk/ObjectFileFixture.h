#pragma once
// A deep-sky file whose record n lies at RA n / 100 degrees, Dec -n / 1000 degrees, magnitude
// n mod 16 (0: none), for the catalogue look-up's tests.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

inline void WriteTestObjectFile(const std::string& path) {
    std::vector<char> bytes(13226 * 16, 0);
    for (int n = 1; n <= 13226; ++n) {
        const int32_t ra = n * 10000, dec = -n * 1000;
        char* r = bytes.data() + (n - 1) * 16;
        std::memcpy(r, &ra, 4);
        std::memcpy(r + 4, &dec, 4);
        r[15] = static_cast<char>(n % 16);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
