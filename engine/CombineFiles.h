#pragma once
// The master frame of a list of image files by the sigma-clipping combiner.
#include <memory>
#include <string>

class TQImage;

// The median (or, with clippedMean, the mean clipped at k 1.8) of the files of the list (one name
// per line, the first 1000 used), with the first file's header and NCOMBINE. Spill files go under
// spillFolder once memoryBudget (MB) is exceeded. Null when the list is empty, a file does not load,
// differs from the first in size or colour mode, or the combiner fails.
std::unique_ptr<TQImage> CombineFilesSigma(const std::string& fileList, const std::string& spillFolder,
                                           int memoryBudget, bool clippedMean);
