#include "views/AnnotationLogo.h"

#include "core/uPicture.h"

#include <filesystem>

namespace {

void SetEmpty(TImg32& raster, int size) {
    raster.SetSize(size, size);
    raster.Fill(0);
}

void CopyRaster(const TImg32& source, TImg32& target) {
    target.SetSize(source.Width(), source.Height());
    target.CopyCentered(source);
}

void MakeHalf(const TImg32& source, TImg32& half) {
    half.SetSize(source.Width() / 2, source.Height() / 2);
    source.Downsample2x(half);
}

bool IsAcceptableFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    const uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size <= kMaxLogoFileBytes;
}

} // namespace

std::string LogoBaseName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

TAnnotationLogo::TAnnotationLogo() {
    SetEmpty(Picture, 16);
    SetEmpty(Half, 8);
    SetEmpty(Quarter, 8);
}

void TAnnotationLogo::AssignTo(TAnnotationLogo& target) const {
    if (&target == this) return;
    CopyRaster(Picture, target.Picture);
    CopyRaster(Half, target.Half);
    CopyRaster(Quarter, target.Quarter);
    target.FileName = FileName;
    target.Loaded = Loaded;
}

void TAnnotationLogo::LoadFromFile(const std::string& path) {
    if (path == FileName) return;
    if (LogoBaseName(path).empty()) {
        FileName.clear();
        Loaded = false;
        SetEmpty(Picture, 16);
        return;
    }
    if (IsAcceptableFile(path) && LoadImg32Picture(Picture, path)) {
        FileName = path;
        MakeHalf(Picture, Half);
        MakeHalf(Half, Quarter);
        Loaded = true;
    } else {
        FileName.clear();
        Loaded = false;
    }
}
