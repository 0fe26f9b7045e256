#pragma once
// The picture of a logo annotation at full, half and quarter size, so that strong reductions
// start from an already averaged picture.
#include "core/Img32.h"

#include <cstdint>
#include <string>

// Larger files are not taken for logos.
inline constexpr uintmax_t kMaxLogoFileBytes = 64u << 20;

class TAnnotationLogo {
public:
    TAnnotationLogo();
    TAnnotationLogo(const TAnnotationLogo&) = delete;
    TAnnotationLogo& operator=(const TAnnotationLogo&) = delete;

    TImg32 Picture;
    TImg32 Half;
    TImg32 Quarter;
    std::string FileName; // full path, empty when none
    bool Loaded = false;

    bool IsLoaded() const { return Loaded; }
    void AssignTo(TAnnotationLogo& target) const;
    // Nothing when path is the present file. A path without a file name empties the logo; a file
    // that is missing, not a regular file, too large or unreadable leaves it not loaded.
    void LoadFromFile(const std::string& path);
};

// The last part of a name, after any "/" or "\".
std::string LogoBaseName(const std::string& name);
