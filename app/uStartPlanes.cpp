#include "app/uStartPlanes.h"

#include "core/ImaBW.h"
#include "core/ImaFits.h"
#include "core/ImaFitsHeader.h"
#include "core/ImaFitsKeys.h"
#include "core/LibPlaneAlloc.h"

#include <fstream>

namespace {
// The bytes of the file's first plane, or 0 for a file that is not a FITS image.
std::size_t FirstPlaneBytes(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    TFitsStrings header;
    int blocks = 0;
    if (!file || !ReadFitsHeader(header, file, blocks) || header.Count() == 0 || !header[0].starts_with("SIMPLE"))
        return 0;
    const TFitsGeometry geometry = ParseFitsGeometry(header);
    if (geometry.naxis1 <= 0 || geometry.naxis2 <= 0) return 0;
    return PlaneBlockBytes(geometry.naxis1, geometry.naxis2);
}
} // namespace

TStartPlanes::TStartPlanes(const std::vector<std::string>& files) {
    if (files.empty()) return;
    thread_ = std::thread([name = files.front()] {
        if (const std::size_t bytes = FirstPlaneBytes(name)) {
            PrepareSpareBlock(bytes);
            PrepareFitsReadBuffers();
        }
    });
}

TStartPlanes::~TStartPlanes() {
    if (thread_.joinable()) thread_.join();
}
