#pragma once
// The rules of the calibration set-up dialog apart from its widgets: what enters its six file
// lists, which options are open to the user, the followed object's shift, the temporary folder
// and the lines of the extra operations.
#include <string>
#include <string_view>
#include <vector>

// The tags of the six file lists, as the recent-sets file stores them.
enum : int {
    kImageListTag = 10,
    kDarkListTag = 11,
    kFlatListTag = 12,
    kFlatDarkListTag = 13,
    kBiasListTag = 14,
    kDefectListTag = 15,
    // Not a list: the set's options, a "name=value" line per control, so that a recent set comes
    // back with the alignment, folders and methods it ran with.
    kSetupListTag = 20,
};
inline constexpr int kPreprocListCount = 6;
// Entries of every list but the images; tested once before an addition.
inline constexpr int kPreprocListLimit = 100;
inline constexpr int kPreprocOperationLimit = 100;
// The extra operations offered are the filter codes 0..17.
inline constexpr int kPreprocOperationCodes = 18;

// One list entry: the file name (or the open window's "[ #n name ]") and the full path (or the
// window's numbered name "#n name").
struct TPreprocEntry {
    std::string Caption;
    std::string Path;
    bool operator==(const TPreprocEntry&) const = default;
};
using TPreprocEntries = std::vector<TPreprocEntry>;

// The name after the last "/" or "\".
std::string PreprocFileName(std::string_view path);
// The extension with its ".", empty when the name has none.
std::string PreprocFileExt(std::string_view path);
std::string LowerAscii(std::string_view text);

bool ListTakesMore(int tag, const TPreprocEntries& list);
// An ".avi" file clears the list first, and the defect map keeps only its newest entry.
void AddListEntry(TPreprocEntries& list, int tag, TPreprocEntry entry);
// The selected items of the browser's file list (names of the folder, or "[ #n name ]" for an
// open window), in list order. Entries listed with the same caption and path are skipped; open
// windows go only to the image list and then set openWindows. The number added.
int AddBrowserFiles(TPreprocEntries& list, int tag, const std::vector<std::string>& items, const std::string& folder,
                    bool& openWindows);
// Full names from a drop, a folder or a parameter text: names without extension are skipped and,
// when the names do not all share the first one's extension, so is a name whose extension the
// filter text (lower case) does not hold after its first character. The number added.
int AddNamedFiles(TPreprocEntries& list, int tag, const std::vector<std::string>& names, std::string_view filter);

// How many entries before i carry the same caption; 0 for i < 1 or past the end.
int ImageOccurrence(const TPreprocEntries& images, int index);
// The first entry is an ".avi" file, not an open window.
bool IsAviInput(const TPreprocEntries& images);
// The followed object's shift in pixels per minute; angles in degrees, motion in arcseconds per
// minute, scales in arcseconds per pixel.
void MotionShift(double motion, double motionAngle, double imageAngle, double scaleX, double scaleY, double& dx,
                 double& dy);

// The user's cache folder ($XDG_CACHE_HOME, default ~/.cache) + "Velmorix/", made owner-only; when
// it cannot be made, $TMPDIR when it is an absolute folder name of at most 260 characters, else
// "/tmp"; with "/".
std::string DefaultTempFolder();
// The folder of the edit (with "/") when it exists, else the default.
std::string ChooseTempFolder(const std::string& edit);

// Alignment radio buttons.
enum class TPreprocAlign { None, Auto, Manual };
// Result items: 0 Average, 1 Add, 2 Median, 3 Sigma (Average), 4 Sigma (Add), 5 None.
inline constexpr int kResultAverage = 0;
inline constexpr int kResultMedian = 2;
inline constexpr int kResultSigmaAverage = 3;
inline constexpr int kResultSigmaAdd = 4;
inline constexpr int kResultNone = 5;
inline bool IsSigmaResult(int result) { return result == kResultSigmaAverage || result == kResultSigmaAdd; }
// Drizzle needs a plain result: Median and the sigma items become Average.
int ResultForDrizzle(int result);

struct TPreprocChoices {
    TPreprocAlign Align = TPreprocAlign::None;
    bool MinorPlanet = false;
    bool FindInstalled = false;
    bool Resize = false;
    bool Drizzle = false;
    int Result = kResultAverage;
    bool DarkScaleImages = false;
    bool DarkScaleFlats = false;
    bool Adu = false;
    bool DefectImages = false;
    bool DefectFlats = false;
    bool Operations = false;
    bool BatchPhotometry = false;
};

struct TPreprocEnabling {
    // "Follow minor planet", "Copy missing borders", "Fractional alignment".
    bool AlignOptions = false;
    bool MotionEdits = false;
    bool Find = false;
    bool Drizzle = false;
    bool ResizeEdits = false;
    bool Normalize = false;
    bool SigmaEdit = false;
    bool BiasList = false;
    bool AduEdit = false;
    bool DefectList = false;
    bool OperationList = false;
    bool ResultGroup = true;
};
TPreprocEnabling PreprocEnabling(const TPreprocChoices& choices);

// One entry of "Apply": the operation's name, its first parameter as text, the translated
// "After" or "Before" and the filter code.
struct TPreprocOperation {
    std::string Caption;
    std::string Value;
    std::string When;
    int Code = 0;
    bool operator==(const TPreprocOperation&) const = default;
};
// " " + caption + ": " + value + " " + when per operation, after the group caption + ":".
void DescribeOperations(const std::string& groupCaption, const std::vector<TPreprocOperation>& operations,
                        std::vector<std::string>& lines);
