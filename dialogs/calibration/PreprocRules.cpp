#include "dialogs/calibration/PreprocRules.h"

#include "core/LibFolders.h"
#include "core/LibNumeric.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

bool HasEntry(const TPreprocEntries& list, const TPreprocEntry& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string PreprocFileName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PreprocFileExt(std::string_view path) {
    const std::string name = PreprocFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool ListTakesMore(int tag, const TPreprocEntries& list) {
    return tag == kImageListTag || static_cast<int>(list.size()) < kPreprocListLimit;
}

void AddListEntry(TPreprocEntries& list, int tag, TPreprocEntry entry) {
    if (LowerAscii(PreprocFileExt(entry.Path)) == ".avi" || tag == kDefectListTag) list.clear();
    list.push_back(std::move(entry));
}

int AddBrowserFiles(TPreprocEntries& list, int tag, const std::vector<std::string>& items, const std::string& folder,
                    bool& openWindows) {
    if (!ListTakesMore(tag, list)) return 0;
    int added = 0;
    for (const std::string& item : items) {
        TPreprocEntry entry;
        if (item.find("[ #") != std::string::npos) {
            if (tag != kImageListTag) continue;
            const size_t bracket = item.find('[');
            const size_t hash = item.find('#');
            entry.Caption = item.substr(bracket);
            entry.Path = item.size() >= hash + 2 ? item.substr(hash, item.size() - 2 - hash) : std::string();
            openWindows = true;
        } else {
            entry.Caption = item;
            entry.Path = AppendBackslash(folder) + item;
        }
        if (HasEntry(list, entry)) continue;
        AddListEntry(list, tag, std::move(entry));
        ++added;
    }
    return added;
}

int AddNamedFiles(TPreprocEntries& list, int tag, const std::vector<std::string>& names, std::string_view filter) {
    if (!ListTakesMore(tag, list) || names.empty()) return 0;
    const std::string firstExt = LowerAscii(PreprocFileExt(names.front()));
    const bool sameExt = std::all_of(names.begin(), names.end(),
                                     [&](const std::string& name) { return LowerAscii(PreprocFileExt(name)) == firstExt; });
    const std::string lowerFilter = LowerAscii(filter);
    int added = 0;
    for (const std::string& name : names) {
        const std::string ext = LowerAscii(PreprocFileExt(name));
        if (ext.empty()) continue;
        if (!sameExt) {
            const size_t at = lowerFilter.find(ext);
            if (at == std::string::npos || at == 0) continue;
        }
        AddListEntry(list, tag, {PreprocFileName(name), name});
        ++added;
    }
    return added;
}

int ImageOccurrence(const TPreprocEntries& images, int index) {
    if (index < 1 || index >= static_cast<int>(images.size())) return 0;
    const std::string& caption = images[static_cast<size_t>(index)].Caption;
    return static_cast<int>(std::count_if(images.begin(), images.begin() + index,
                                          [&](const TPreprocEntry& e) { return e.Caption == caption; }));
}

bool IsAviInput(const TPreprocEntries& images) {
    if (images.empty()) return false;
    const std::string path = LowerAscii(images.front().Path);
    return path.size() >= 4 && path.ends_with(".avi") && path.front() != '#';
}

void MotionShift(double motion, double motionAngle, double imageAngle, double scaleX, double scaleY, double& dx,
                 double& dy) {
    double theta = 360 - (motionAngle + imageAngle - 90);
    if (theta > 360)
        theta -= 360;
    else if (theta < 0)
        theta += 360;
    const double radians = theta * kDegree;
    dx = scaleX != 0 ? -motion * std::cos(radians) / scaleX : 0;
    dy = scaleY != 0 ? motion * std::sin(radians) / scaleY : 0;
}

std::string DefaultTempFolder() {
    // The user's own cache folder, made closed to others; the shared temporary folder only when
    // it cannot be made.
    if (const std::string cache = GetCacheHomeFolder(); !cache.empty()) {
        const std::string folder = cache + std::string(kProductFolderName) + "/";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!error && std::filesystem::is_directory(folder, error)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
            return folder;
        }
    }
    const char* variable = std::getenv("TMPDIR");
    const std::string folder = variable != nullptr ? variable : "";
    if (!folder.empty() && folder.front() == '/' && folder.size() <= 260) return AppendBackslash(folder);
    return "/tmp/";
}

std::string ChooseTempFolder(const std::string& edit) {
    return IsFolder(edit) ? AppendBackslash(edit) : DefaultTempFolder();
}

int ResultForDrizzle(int result) {
    return result == kResultMedian || IsSigmaResult(result) ? kResultAverage : result;
}

TPreprocEnabling PreprocEnabling(const TPreprocChoices& c) {
    TPreprocEnabling e;
    e.AlignOptions = c.Align != TPreprocAlign::None;
    e.MotionEdits = e.AlignOptions && c.MinorPlanet;
    e.Find = e.MotionEdits && c.FindInstalled;
    e.Drizzle = c.Resize;
    e.ResizeEdits = c.Resize && !c.Drizzle;
    e.Normalize = c.Result == kResultMedian || IsSigmaResult(c.Result);
    e.SigmaEdit = IsSigmaResult(c.Result);
    e.BiasList = (c.DarkScaleImages || c.DarkScaleFlats) && !c.Adu;
    e.AduEdit = c.Adu;
    e.DefectList = c.DefectImages || c.DefectFlats;
    e.OperationList = c.Operations;
    e.ResultGroup = !c.BatchPhotometry;
    return e;
}

void DescribeOperations(const std::string& groupCaption, const std::vector<TPreprocOperation>& operations,
                        std::vector<std::string>& lines) {
    if (operations.empty()) return;
    lines.push_back(groupCaption + ":");
    for (const TPreprocOperation& op : operations) lines.push_back(" " + op.Caption + ": " + op.Value + " " + op.When);
}
