// Packs a picture (any format FreeImage reads) into the program's packed picture format,
// as the world map "WorldMap.ubp" is shipped.
//   ubmp_pack [--scramble] <picture> <output.ubp>
#include "core/uPackedPicture.h"
#include "core/uPicture.h"

#include <cstdio>
#include <random>
#include <string>

int main(int argc, char** argv) {
    bool scrambled = false;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--scramble") {
        scrambled = true;
        first = 2;
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: ubmp_pack [--scramble] <picture> <output.ubp>\n");
        return 2;
    }
    const std::string input = argv[first], output = argv[first + 1];
    TImg32 picture;
    if (!LoadImg32Picture(picture, input)) {
        std::fprintf(stderr, "ubmp_pack: cannot read the picture %s\n", input.c_str());
        return 1;
    }
    const uint32_t seed = scrambled ? std::random_device{}() : 0;
    if (!SaveImg32Packed(picture, output, scrambled, seed)) {
        std::fprintf(stderr, "ubmp_pack: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %d x %d\n", output.c_str(), picture.Width(), picture.Height());
    return 0;
}
