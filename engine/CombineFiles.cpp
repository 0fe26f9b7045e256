#include "engine/CombineFiles.h"

#include "core/ImaColor.h"
#include "core/ImaFitsKeys.h"
#include "core/ImaReaders.h"
#include "core/LibStrings.h"
#include "engine/SigmaMan.h"

#include <string_view>
#include <vector>

namespace {

constexpr double kMasterSigmaFactor = 1.8;

std::vector<std::string> FileNames(std::string_view rest) {
    std::vector<std::string> names;
    while (!rest.empty() && names.size() < kSigmaMaxImages) {
        const size_t end = rest.find_first_of("\r\n");
        const std::string_view line = TrimText(rest.substr(0, end));
        if (!line.empty()) names.emplace_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return names;
}

} // namespace

std::unique_ptr<TQImage> CombineFilesSigma(const std::string& fileList, const std::string& spillFolder,
                                           int memoryBudget, bool clippedMean) {
    const std::vector<std::string> names = FileNames(fileList);
    if (names.empty()) return nullptr;
    TSigmaMan combiner(memoryBudget, spillFolder);
    std::unique_ptr<TQImage> image;
    TFitsStrings header;
    int width = 0;
    int height = 0;
    bool colour = false;
    for (const std::string& name : names) {
        image = std::make_unique<TQImage>();
        LoadImageFile(name, nullptr, *image);
        if (image->StatusFlags & sfFailed || !(image->StatusFlags & sfRecognised)) return nullptr;
        if (combiner.ImageCount() == 0) {
            header = image->Header();
            width = image->GetWidth();
            height = image->GetHeight();
            colour = image->IsColor();
        } else if (image->GetWidth() != width || image->GetHeight() != height || image->IsColor() != colour) {
            return nullptr;
        }
        if (!combiner.AddImage(*image)) return nullptr;
    }
    if (!combiner.Combine(clippedMean ? cmClippedMean : cmMedian, *image, kMasterSigmaFactor)) return nullptr;
    image->Header() = header;
    SetCombinedDate(image->Header(), static_cast<int>(names.size()), false, 0);
    return image;
}
