#pragma once
// The program's options: seventeen groups saved in "VelmorixCfgU.ini" (one section per group,
// one Name=Value line per field in declaration order), the run-time state that commands and
// windows share but that is never saved, and the program's folders.
#include "core/LibIni.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view kOptionsFileName = "VelmorixCfgU.ini";

// What the geometric transforms put where the source has no pixel.
enum class TOutsideMode { omConstant, omBackground };
template <> struct TEnumIdentifiers<TOutsideMode> {
    static constexpr std::array<std::string_view, 2> Names = {"omConstant", "omBackground"};
};

// How the atlas labels a minor planet.
enum class TMinorPlanetName { mpnCode, mpnName, mpnCodeName };
template <> struct TEnumIdentifiers<TMinorPlanetName> {
    static constexpr std::array<std::string_view, 3> Names = {"mpnCode", "mpnName", "mpnCodeName"};
};

// Each group: its fields are its keys. Fields() lists them in declaration order; keep it in step
// with the class.

struct TObservatoryOptions {
    static constexpr std::string_view ClassName = "TObservatoryOptions";
    static std::span<const TIniField> Fields();
    std::string Origin;
    std::string Observer;
    std::string Telescope;
    std::string Camera;
    double Lon = -77.5;
    double Lat = 39.0;
    double Diameter = 304.0;
    double Focal = 1800.0;
    std::string MPCReport;
    TObservatoryOptions();
};

struct TPlateSolveOptions {
    static constexpr std::string_view ClassName = "TPlateSolveOptions";
    static std::span<const TIniField> Fields();
    double FieldX = 13.5;
    double PixelRatio = 1.0;
    int32_t ErrorPercX = 10;
    int32_t ErrorRot = 180;
    bool Flipped = false;
    std::string SearchName = "M 67";
};

struct TFileOptions {
    static constexpr std::string_view ClassName = "TFileOptions";
    static std::span<const TIniField> Fields();
    int32_t JpegCompress = 10;
    double FITSTimeOffset = 0;
    std::string OpenDir;
    std::string SaveDir;
    std::string PreprocDir; // the documents folder
    bool AddObsKeysOnImport = false;
    bool AddInsKeysOnImport = false;
    bool AddObsKeysOnSave = false;
    bool AddInsKeysOnSave = false;
    bool DontOverwriteKeys = true;
    bool AddVisuKeys = true;
    bool AddPolyKeys = true;
    bool AllowUnsignedFITS = false;
    bool SaveNEMark = false;
    TFileOptions();
};

struct TDslrOptions {
    static constexpr std::string_view ClassName = "TDslrOptions";
    static std::span<const TIniField> Fields();
    std::string FileExt = "*.crw;*.cr2;*.nef;*.orf;*.dng;*.arw;*.rw2";
    bool DCColorSynthesis = false;
    bool Binning2x2 = false;
    bool HQInterpolation = false;
    bool CameraWB = true;
    bool SoftwareWB = false;
};

struct TRawOptions {
    static constexpr std::string_view ClassName = "TRawOptions";
    static std::span<const TIniField> Fields();
    std::string FileExt = "*.raw";
    int32_t Kind = 0;
    int32_t BitsKind = 1;
    int32_t DimX = 640;
    int32_t DimY = 480;
    int32_t DimHeader = 0;
    bool EndianPC = true;
    bool UnsignedValues = true;
    bool Priority = false;
    bool YFlipped = false;
};

struct TStarOptions {
    static constexpr std::string_view ClassName = "TStarOptions";
    static std::span<const TIniField> Fields();
    int32_t R1 = 7;
    int32_t R2 = 1;
    int32_t R3 = 10;
    double SNGain = 3.5;
    double SNReadout = 0;
    double SNDarkCurrent = 0;
    double DetectFWMin = 1.2;
    double DetectFWMax = 10.5;
    double DetectSNMin = 1.5;
    bool IterativeBkg = true;
    bool DrawRingsOnlyZoomed = true;
    bool DrawR2 = false;
    bool DrawR3 = true;
};

struct TImageOptions {
    static constexpr std::string_view ClassName = "TImageOptions";
    static std::span<const TIniField> Fields();
    TOutsideMode OutSideMode = TOutsideMode::omConstant;
    double OutSideValue = 0;
    double GridX = 2.0;
    double GridY = 2.0;
    int32_t GridColor = 0x68BA68;
    bool DuplicateOneOps = false;
    bool DuplicateTwoOps = false;
    bool DuplicateSizeOps = false;
    bool ZoomAntialias = false;
    bool ZoomFitToImage = false;
    bool FractionalAlign = true;
};

// Eight stored formulas, each kept on one line with escaped line breaks.
struct TFormulaOptions {
    static constexpr std::string_view ClassName = "TFormulaOptions";
    static std::span<const TIniField> Fields();
    int32_t ID = 0;
    std::string F0, F1, F2, F3, F4, F5, F6, F7;
    TFormulaOptions();
};

struct TMaskFormulaOptions {
    static constexpr std::string_view ClassName = "TMaskFormulaOptions";
    static std::span<const TIniField> Fields();
    int32_t ID = 0;
    std::string F0, F1, F2, F3, F4, F5, F6, F7;
    TMaskFormulaOptions();
};

struct TAtlasOptions {
    static constexpr std::string_view ClassName = "TAtlasOptions";
    static std::span<const TIniField> Fields();
    double LastRA = 283.39;
    double LastDe = 33.105;
    double LastFOV = 0.23;
    double LastJD = 0;
    double MinorPlanetExtraMag = 3.5;
    std::string LastFind1 = "18 53.7  +33 06";
    std::string LastFind2 = "M 51";
    std::string LastFind3 = "N 4565";
    std::string LastFind4 = "Vesta";
    std::string MPCOrbDir; // the documents folder
    std::string CatalogHost = "vizier.cds.unistra.fr"; // HTTP host of the online star catalogue
    TMinorPlanetName MinorPlanetName = TMinorPlanetName::mpnName;
    bool ShowGalaxy = true;
    bool ShowGlobular = true;
    bool ShowOpenCluster = true;
    bool ShowPlanetaryNebula = true;
    bool ShowDiffuseNebula = true;
    bool ShowUncertain = false;
    bool ShowLabel = true;
    bool ShowAsteroids = true;
    bool ShowComets = true;
    bool ShowAllMinorPlanets = false;
    bool ShowAllDeepsky = true;
    bool FormatHMS = true;
    bool MPCPackedFormat = false;
    TAtlasOptions();
};

struct TCatalogOptions {
    static constexpr std::string_view ClassName = "TCatalogOptions";
    static std::span<const TIniField> Fields();
    int32_t FormatID = 1;
    std::string FileDir;
    double MinMag = 0;
    double MaxMag = 16.0;
    double EpochMotion = 2000.0;
    int32_t BandCode = 0;
    bool ShowNonStars = false;
};

struct TMiscOptions {
    static constexpr std::string_view ClassName = "TMiscOptions";
    static std::span<const TIniField> Fields();
    std::string Macro1 = "Macro 1";
    std::string Macro2 = "Macro 2";
    std::string Macro3 = "Macro 3";
    std::string Macro4 = "Macro 4";
    bool PermitSSE; // whether the processor has SSE2
    bool PermitMT = true;
    bool BigIcons = false;
    bool BatchSaveStars = false;
    float FillTolerance = 20.0f;
    // The lowest level the log keeps: debug, info, warning or error.
    std::string LogLevel = "info";
    TMiscOptions();
};

struct TCameraOptions {
    static constexpr std::string_view ClassName = "TCameraOptions";
    static std::span<const TIniField> Fields();
    int32_t DriverCCD = 0;
    int32_t DriverGUD = 0;
};

struct TDemosaicOptions {
    static constexpr std::string_view ClassName = "TDemosaicOptions";
    static std::span<const TIniField> Fields();
    int32_t BayerCode = 3;
    double UserMulR = 1.0;
    double UserMulG = 1.0;
    double UserMulB = 1.0;
    double UserBiasR = 0;
    double UserBiasG = 0;
    double UserBiasB = 0;
};

struct TTrichromyOptions {
    static constexpr std::string_view ClassName = "TTrichromyOptions";
    static std::span<const TIniField> Fields();
    double UserMulR = 1.0;
    double UserMulG = 1.0;
    double UserMulB = 1.0;
    double UserBiasR = 0;
    double UserBiasG = 0;
    double UserBiasB = 0;
};

struct TAlignOptions {
    static constexpr std::string_view ClassName = "TAlignOptions";
    static std::span<const TIniField> Fields();
    int32_t Stars = 30;
    int32_t ScaleMax = 2;
    double RotationMax = 45.0;
    double ADUMax = 95000.0;
    double FWHMin = 1.2;
    double FWHMax = 14.5;
};

// A rectangle in window coordinates, as the image window remembers selections.
struct TIntRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TIntPoint {
    int32_t X = 0, Y = 0;
};

// What commands and windows share during a run but never save.
struct TOptionsRunState {
    uint8_t MaskTool = 0;        // 1 ellipse, 2 path, 3 fill, 4 move, 5 brush, any other rectangle
    uint8_t MaskCombineMode = 0; // 0 replace, 1 add, 2 subtract, 3 intersect
    bool MaskOutline = true;
    uint8_t MaskShading = 0; // 0 plain, 1 "Show layer", 2 "Show transparency"
    bool BrushSquare = false;
    int32_t BrushSize = 30;
    bool ShowGrid = false;
    bool ShowAnnotations = true;
    int32_t PluginVersion = 500;
    int32_t CascadeIndex = 0;
    int32_t EditMode = 0; // 0 none, 1 free profile, 2 annotation, 3 mask
    TIntRect LastSelection;
    TIntRect LastLine;
    TIntPoint RefPoint1;
    TIntPoint RefPoint2;
    bool NextToolWindowFloats = false;
    bool AltStarSearch = false;
    bool ImageOpened = false;
};

// Whether a font family is installed; the window layer answers.
using TFontQuery = std::function<bool(std::string_view family)>;

class TQZOptions {
public:
    TQZOptions() = default;
    TQZOptions(const TQZOptions&) = delete;
    TQZOptions& operator=(const TQZOptions&) = delete;

    // Folders, font flags and run-time state; called once at start.
    void Initialize(const TFontQuery& fontInstalled = {});
    // Every group from the options file of the configuration folder (defaults when it is missing),
    // then the processor switches from PermitSSE and PermitMT.
    void LoadOptions();
    // Rewrites the options file only when its lines changed; a failed write is reported.
    [[nodiscard]] bool SaveOptions();
    // The groups as file lines, and back; ReadGroups keeps what it cannot read.
    TStringLines WriteGroups() const;
    void ReadGroups(const TStringLines& list);

    bool IsFreeProfileMode() const { return Run.EditMode == 1; }
    bool IsAnnotateMode() const { return Run.EditMode == 2; }
    bool IsMaskMode() const { return Run.EditMode == 3; }

    void SetFormPosition(int32_t top, int32_t left) {
        FormTop = top;
        FormLeft = left;
    }
    // Any window with x(), y() and move(x, y); top is y, left is x.
    template <class TForm> void StoreFormPosition(const TForm& form) { SetFormPosition(form.y(), form.x()); }
    template <class TForm> void RestoreFormPosition(TForm& form) const { form.move(FormLeft, FormTop); }

    // SNReadout squared plus SNDarkCurrent.
    double StarNoiseVariance() const;
    bool StarR1IsEven() const { return Star.R1 % 2 == 0; }
    // The filter text of the open-image dialogs ("caption|patterns|caption|patterns...").
    std::string OpenDialogFilter(bool allFitsPattern) const;
    static std::string LanguageCaption(std::string_view code);

    // Computed on first use, then kept for the run.
    const std::string& ConfigFolder();
    const std::string& DocumentsFolder();
    const std::string& LanguageFolder() const { return LanguageFolder_; }
    // Created when missing, on every call.
    std::string LogoFolder();
    std::string PaletteFolder();
    std::string ConvolutionFolder();
    std::string TransferFunctionFolder();

    std::string ProgramFolder_;
    std::string LanguageFolder_;

    int32_t FormTop = 0;
    int32_t FormLeft = 0;

    bool HasCalibri = false;
    bool HasSegoeUI = false;
    bool HasConsolas = false;

    // The groups, in the order of their members here; the file holds them in another order.
    TAtlasOptions Atlas;
    TCatalogOptions Catalog1;
    TCatalogOptions Catalog2 = SecondCatalog();
    TPlateSolveOptions PlateSolve;
    TObservatoryOptions Observatory;
    TFileOptions File;
    TDslrOptions Dslr;
    TRawOptions Raw;
    TStarOptions Star;
    TImageOptions Image;
    TFormulaOptions Formula;
    TMaskFormulaOptions MaskFormula;
    TMiscOptions Misc;
    TCameraOptions Camera;
    TDemosaicOptions Demosaic;
    TTrichromyOptions Trichromy;
    TAlignOptions Align;

    // The folders are looked up again at their next use (a test that changed HOME).
    void ForgetFolders() {
        ConfigFolder_.clear();
        DocumentsFolder_.clear();
    }

    // Run-time state, never saved; Initialize resets it.
    TOptionsRunState Run;

private:
    static TCatalogOptions SecondCatalog();

    std::string ConfigFolder_;
    std::string DocumentsFolder_;
};

// The program-wide options, created with their defaults on first use.
TQZOptions& Options();

// LF -> "|", CR -> "`"; a "`" of the text becomes "'" and a "|" becomes "/" first, so that
// the escapes stay unambiguous.
std::string EscapeLineBreaks(std::string_view text);
// "`" -> CR, "|" -> LF.
std::string UnescapeLineBreaks(std::string_view text);
