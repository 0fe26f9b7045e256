#pragma once
// The settings of one calibration run, as the calibration setup dialog holds them when the run
// starts. Fields are named after the dialog's controls; the dialog (or a test) fills the struct
// and the engine reads nothing else of it.
#include <string>
#include <vector>

// RGResult items.
enum : int {
    rmAverage = 0,
    rmAdd = 1,
    rmMedian = 2,
    rmSigmaAverage = 3,
    rmSigmaAdd = 4,
    rmNone = 5,
};

// BiasGrp, DarkGrp, FDarkGrp, FlatGrp items: how a master frame combines its files.
enum : int { mmMedian = 0, mmAverage = 1, mmSigma = 2 };

// One entry of the image list: the file name (a name starting with "#" is the numbered title of
// an open document) and the caption the list shows.
struct TPreprocessImageEntry {
    std::string FileName;
    std::string Caption;
};

// One line of OperaLV: sub-item 0 the value, 1 "Before" (applied before the dark and flat
// correction) or not, 2 the filter operation code.
struct TPreprocessOperation {
    double Value = 0;
    bool Before = false;
    int Code = 0;
};

struct TPreprocessSettings {
    // Alignment: RBAutoAlign, RBManualAlign, or neither for none.
    bool RBAutoAlign = false;
    bool RBManualAlign = false;
    bool CBCopyBorders = false;
    bool CBFractional = false;
    // Follow a minor planet, moving MotionX, MotionY pixels a minute (GetMotionShift).
    bool CBMinorPn = false;
    double MotionX = 0;
    double MotionY = 0;

    // Images: confirm each, save each, keep each open, read ahead on a thread, show the masters.
    bool CBAsk = false;
    bool CBSave = false;
    bool CBKeep = false;
    bool CBMT = true;
    bool CBShowMasters = false;
    // The result and the saved images as 32-bit floating point, their fractions kept.
    bool CBFloat32 = false;
    bool CBDemosaicRGB = false;
    bool CBDemosaicCMY = false;

    int RGResult = rmAverage;
    // EdSigma: the clipping factor of the sigma methods.
    double EdSigma = 3;

    // Resize to EdX x EdY, or with CBImDrizzle drizzle to twice the size.
    bool CBImResize = false;
    bool CBImDrizzle = false;
    int EdX = 0;
    int EdY = 0;
    // Border cut: up, down, left, right (GetCutBorders is true when enabled and not all zero).
    bool CBCutBorders = false;
    int EdBU = 0;
    int EdBD = 0;
    int EdBL = 0;
    int EdBR = 0;

    // Defect map from the first file of DefectLv, for images and for the flat master.
    std::vector<std::string> DefectLv;
    bool CBDmapIm = false;
    bool CBDmapFl = false;
    // Scaled darks for images and for flats; the pedestal EdDfoAdu when CBDfoAdu, else the bias.
    bool CBDfoIm = false;
    bool CBDfoFl = false;
    bool CBDfoAdu = false;
    double EdDfoAdu = 0;

    // Rejection by planet sharpness (percent kept), star FWHM (maximum) and elongation (roundness).
    bool CBRjPla = false;
    bool CBRjFwhm = false;
    bool CBRjRound = false;
    double EdRjPla = 80;
    double EdRjFwhm = 6;
    double EdRjRound = 2;

    // Normalize background: checked and enabled.
    bool CBNormalize = false;
    bool CBLog = false;

    // Extra filters and their lines as the dialog describes them (DescribeOperations).
    bool CBOpera = false;
    std::vector<TPreprocessOperation> OperaLV;
    std::vector<std::string> OperationLines;

    // EdSaveDir: where saved images go (empty: beside their source). TempFolder: GetTempFolder.
    std::string EdSaveDir;
    std::string TempFolder;

    // Master frame lists and their methods (mmMedian, mmAverage, mmSigma).
    std::vector<std::string> BiasLv;
    int BiasGrp = mmMedian;
    std::vector<std::string> DarkLv;
    int DarkGrp = mmMedian;
    std::vector<std::string> FDarkLv;
    int FDarkGrp = mmMedian;
    std::vector<std::string> FlatLv;
    int FlatGrp = mmMedian;

    // ImageLv: the sources. IsAviInput: the first entry is an ".avi" file whose frames are the sources.
    std::vector<TPreprocessImageEntry> ImageLv;
    bool IsAviInput = false;
    bool IsBatchPhotometry = false;
};

// How many entries before index carry the same caption (ImageOccurrence).
int ImageOccurrence(const TPreprocessSettings& settings, int index);
// The border cut when it is enabled and not all four sides are zero (GetCutBorders).
bool GetCutBorders(const TPreprocessSettings& settings, int& up, int& down, int& right, int& left);
