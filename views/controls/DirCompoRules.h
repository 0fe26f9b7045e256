#pragma once
// The rules of the owner-drawn folder list, drive box, filter box and file list: which folders
// are listed and how far each is indented, the kind of picture of a mount point, the choice of
// drive after a refresh, filter texts and their masks, and the 16 x 16 pictures.
#include "views/controls/ControlRaster.h"

#include <string>
#include <string_view>
#include <vector>

// Folder depth counts the "/" of the path ("/" and "/home" are 1, "/home/user" is 2).
int FolderDepth(std::string_view path);

struct TFolderItem {
    std::string name;
    std::string path;
    bool open = false; // the folder itself or one that holds it
    int indent = 0;    // pixels from the left of the item
};
// The open folders from "/" down to `current`, then its subfolders (given sorted).
std::vector<TFolderItem> FolderListItems(const std::string& current, const std::vector<std::string>& subfolders);

enum class TDirPicture { ClosedFolder, OpenFolder, Floppy, CdRom, Fixed, Network };
// Removable and memory file systems show the floppy, optical ones the disc, network ones the net.
TDirPicture DrivePictureForFsType(std::string_view fsType);
// The picture, with its transparent colour in the bottom-left pixel.
TControlRaster DirPictureRaster(TDirPicture picture);

struct TDriveEntry {
    std::string root; // mount point; "/" is the system drive
    std::string fsType;
    std::string label;
};
// After a rebuild: the remembered drive again when it is still listed with its root folder, else "/"
// (or the first drive when even that is missing); -1 for an empty list.
int DriveIndexAfterRefresh(const std::vector<TDriveEntry>& drives, const std::string& remembered, bool rememberedHasRoot);

// The drive holding the folder: the one with the longest root that contains it; -1 for none.
int DriveIndexOfFolder(const std::vector<TDriveEntry>& drives, const std::string& folder);

struct TFilterEntry {
    std::string text;
    std::string mask; // ";"-separated patterns
};
// "FITS files|*.fit;*.fts|All files|*" into its pairs; a text without mask is dropped.
std::vector<TFilterEntry> ParseFilterText(std::string_view filter);
std::vector<std::string> SplitMask(std::string_view mask);
