// Makes the plate-solving catalogue "PlateSolve.db" from a text list of stars, one a line:
// right ascension and declination in degrees and the magnitude, separated by blanks. Blank lines
// and lines starting with "#" are skipped.
//   platesolve_db <stars.txt> <PlateSolve.db>
#include "core/LibIni.h"
#include "core/LibNumText.h"
#include "engine/PlateSolveDbWriter.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {
bool ParseStarLine(const std::string& line, TPlateSolveSource& star) {
    std::istringstream fields(line);
    std::string ra, dec, mag, rest;
    if (!(fields >> ra >> dec >> mag) || (fields >> rest)) return false;
    return TryParseDouble(ra, star.Ra) && TryParseDouble(dec, star.Dec) && TryParseDouble(mag, star.Mag);
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: platesolve_db <stars.txt> <PlateSolve.db>\n");
        return 2;
    }
    const TStringLines lines = LoadUtf8Strings(argv[1]);
    std::vector<TPlateSolveSource> stars;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        TPlateSolveSource star;
        if (!ParseStarLine(line, star)) {
            std::fprintf(stderr, "platesolve_db: line %zu is not \"ra dec magnitude\": %s\n", i + 1, line.c_str());
            return 1;
        }
        stars.push_back(star);
    }
    const TPlateSolveEncoding encoding = EncodePlateSolveDb(stars);
    if (!WritePlateSolveDb(argv[2], encoding.Records)) {
        std::fprintf(stderr, "platesolve_db: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %d stars, %d fillers; left out %d fainter than 16.7 and %d invalid; %d brighter than 4.0 "
                "written as 4.0\n",
                argv[2], encoding.Stars, encoding.Fillers, encoding.TooFaint, encoding.Invalid, encoding.Brightened);
    return 0;
}
