#include "views/controls/DirCompoRules.h"

#include "views/controls/ControlPicture.h"

#include <algorithm>

int FolderDepth(std::string_view path) { return static_cast<int>(std::count(path.begin(), path.end(), '/')); }

std::vector<TFolderItem> FolderListItems(const std::string& current, const std::vector<std::string>& subfolders) {
    std::vector<TFolderItem> items;
    items.push_back({"/", "/", true, 2});
    std::string path;
    size_t start = 1;
    while (start < current.size()) {
        size_t end = current.find('/', start);
        if (end == std::string::npos) end = current.size();
        if (end > start) {
            const std::string name = current.substr(start, end - start);
            path += "/" + name;
            items.push_back({name, path, true, static_cast<int>(items.size()) * 4 + 2});
        }
        start = end + 1;
    }
    const int indent = FolderDepth(path.empty() ? "/" : path) * 4 + 6;
    for (const std::string& name : subfolders) items.push_back({name, (path.empty() ? "" : path) + "/" + name, false, indent});
    return items;
}

TDirPicture DrivePictureForFsType(std::string_view fsType) {
    static constexpr std::string_view network[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs"};
    static constexpr std::string_view optical[] = {"iso9660", "udf"};
    static constexpr std::string_view memory[] = {"tmpfs", "ramfs", "vfat", "msdos", "exfat"};
    auto in = [fsType](const auto& list) { return std::find(std::begin(list), std::end(list), fsType) != std::end(list); };
    if (in(network)) return TDirPicture::Network;
    if (in(optical)) return TDirPicture::CdRom;
    if (in(memory)) return TDirPicture::Floppy;
    return TDirPicture::Fixed;
}

int DriveIndexAfterRefresh(const std::vector<TDriveEntry>& drives, const std::string& remembered, bool rememberedHasRoot) {
    if (drives.empty()) return -1;
    auto find = [&](const std::string& root) {
        for (size_t i = 0; i < drives.size(); ++i)
            if (drives[i].root == root) return static_cast<int>(i);
        return -1;
    };
    if (rememberedHasRoot) {
        const int i = find(remembered);
        if (i >= 0) return i;
    }
    const int system = find("/");
    return system >= 0 ? system : 0;
}

std::vector<TFilterEntry> ParseFilterText(std::string_view filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t end = filter.find('|', start);
        if (end == std::string_view::npos) end = filter.size();
        parts.emplace_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<TFilterEntry> out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i + 1].empty()) out.push_back({parts[i], parts[i + 1]});
    return out;
}

std::vector<std::string> SplitMask(std::string_view mask) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < mask.size()) {
        size_t end = mask.find(';', start);
        if (end == std::string_view::npos) end = mask.size();
        std::string_view part = mask.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part == "*.*") part = "*"; // every file, with or without an extension
        if (!part.empty()) out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

namespace {

constexpr TPictureRows ClosedFolderRows = {
    "", "", "..YYYY..........", ".YyyyyY.........", "YKKKKKKKKKKKKK..", "YyyyyyyyyyyyyK..", "YyyyyyyyyyyyyK..",
    "YyyyyyyyyyyyyK..", "YyyyyyyyyyyyyK..", "YyyyyyyyyyyyyK..", "YyyyyyyyyyyyyK..", "YyyyyyyyyyyyyK..",
    "KKKKKKKKKKKKKK..", "", "", ""};
constexpr TPictureRows OpenFolderRows = {
    "", "", "..YYYY..........", ".YyyyyY.........", "YyyyyyyKKKKKK...", "YyyKKKKKKKKKKKK.", "YyKyyyyyyyyyyyK.",
    "YyKyyyyyyyyyyK..", "YKyyyyyyyyyyyK..", "YKyyyyyyyyyyK...", "KyyyyyyyyyyyK...", "KyyyyyyyyyyK....",
    "KKKKKKKKKKKK....", "", "", ""};
constexpr TPictureRows FloppyRows = {
    "", ".KKKKKKKKKKKKK..", ".KWWWWWWWWWWWK..", ".KWWWWWWWWWWWK..", ".KWWWWWWWWWWWK..", ".KGGGGGGGGGGGK..",
    ".KGGGGGGGGGGGK..", ".KGGGKKKKKGGGK..", ".KGGGKGGGKGGGK..", ".KGGGKGGGKGGGK..", ".KGGGKKKKKGGGK..",
    ".KKKKKKKKKKKKK..", "", "", "", ""};
constexpr TPictureRows CdRomRows = {
    "", ".....KKKKK......", "...KKWWWWWKK....", "..KWWWWWWWWWK...", ".KWWWWGGGWWWWK..", ".KWWWGKKKGWWWK..",
    ".KWWWGK.KGWWWK..", ".KWWWGKKKGWWWK..", ".KWWWWGGGWWWWK..", "..KWWWWWWWWWK...", "...KKWWWWWKK....",
    ".....KKKKK......", "", "", "", ""};
constexpr TPictureRows FixedRows = {
    "", "", "", "", ".KKKKKKKKKKKKKK.", ".KWWWWWWWWWWWWK.", ".KGGGGGGGGGGGGK.", ".KGGGGGGGGGRRGK.",
    ".KGGGGGGGGGGGGK.", ".KKKKKKKKKKKKKK.", "", "", "", "", "", ""};
constexpr TPictureRows NetworkRows = {
    "", "..KKKKKKKKKKK...", "..KWWWWWWWWWK...", "..KWBBBBBBBWK...", "..KWBBBBBBBWK...", "..KWBBBBBBBWK...",
    "..KWWWWWWWWWK...", "..KKKKKKKKKKK...", "......KKK.......", ".......K........", ".......K........",
    "KKKKKKKKKKKKKKK.", "", "", "", ""};

} // namespace

TControlRaster DirPictureRaster(TDirPicture picture) {
    const TPictureRows* rows = &FixedRows;
    switch (picture) {
    case TDirPicture::ClosedFolder: rows = &ClosedFolderRows; break;
    case TDirPicture::OpenFolder: rows = &OpenFolderRows; break;
    case TDirPicture::Floppy: rows = &FloppyRows; break;
    case TDirPicture::CdRom: rows = &CdRomRows; break;
    case TDirPicture::Fixed: rows = &FixedRows; break;
    case TDirPicture::Network: rows = &NetworkRows; break;
    }
    TControlRaster raster(16, 16, 0xFF00FF);
    // Platform colours: black, white, grey, folder yellows, red lamp, blue screen.
    const std::array<TPictureColour, 7> palette{{{'K', 0x000000},
                                                 {'W', 0xFFFFFF},
                                                 {'G', 0xC0C0C0},
                                                 {'Y', 0x0080C0},
                                                 {'y', 0x40D0F0},
                                                 {'R', 0x0000FF},
                                                 {'B', 0x800000}}};
    DrawPicture(raster, *rows, palette, 0, 0);
    return raster;
}

int DriveIndexOfFolder(const std::vector<TDriveEntry>& drives, const std::string& folder) {
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string& root = drives[i].root;
        const bool holds = folder == root ||
                           (folder.starts_with(root) && (root.ends_with('/') || folder[root.size()] == '/'));
        if (holds && (best < 0 || root.size() > bestLength)) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    return best;
}
