#include "core/uVelmorix.h"

#include "core/LibLog.h"
#include "core/LibThreads.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// LoadOptions sets the processor switches; every test leaves them as it found them.
struct TSwitchGuard {
    ~TSwitchGuard() {
        SetPermitMT(true);
        SetPermitSSE(true);
    }
};

std::string OptionsFile(const TTempHome& t) { return t.DataFolder() + std::string(kOptionsFileName); }

// The lines of one section, from its section line to the line before the next empty line.
TStringLines Group(const TStringLines& lines, const std::string& section) {
    auto it = std::find(lines.begin(), lines.end(), section);
    if (it == lines.end()) return {};
    return TStringLines(it, std::find(it, lines.end(), std::string()));
}

// The default file with some lines replaced.
TStringLines DefaultsWith(const std::vector<std::pair<std::string, std::string>>& replacements) {
    TQZOptions defaults;
    TStringLines lines = defaults.WriteGroups();
    for (const auto& [from, to] : replacements) {
        auto it = std::find(lines.begin(), lines.end(), from);
        EXPECT_NE(it, lines.end()) << from;
        if (it != lines.end()) *it = to;
    }
    return lines;
}

} // namespace

TEST(Options, FirstRunWritesTheDefaultFile) {
    TTempHome t;
    TQZOptions options;
    ASSERT_TRUE(options.SaveOptions());
    const std::string bytes = TTempHome::ReadBytes(OptionsFile(t));
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF\n[ObservatoryOptions]\nOrigin=\n")) << bytes.substr(0, 40);

    const TStringLines lines = LoadUtf8Strings(OptionsFile(t));
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "[ObservatoryOptions]");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("["); }), 17);
    EXPECT_EQ(Group(lines, "[PlateSolveOptions1]"),
              (TStringLines{"[PlateSolveOptions1]", "FieldX=13.5", "PixelRatio=1", "ErrorPercX=10", "ErrorRot=180",
                            "Flipped=False", "SearchName=M 67"}));
    EXPECT_EQ(Group(lines, "[FileOptions]"),
              (TStringLines{"[FileOptions]", "JpegCompress=10", "FITSTimeOffset=0", "OpenDir=", "SaveDir=",
                            "PreprocDir=" + t.home + "Documents/", "AddObsKeysOnImport=False",
                            "AddInsKeysOnImport=False", "AddObsKeysOnSave=False", "AddInsKeysOnSave=False",
                            "DontOverwriteKeys=True", "AddVisuKeys=True", "AddPolyKeys=True",
                            "AllowUnsignedFITS=False", "SaveNEMark=False"}));
    EXPECT_EQ(Group(lines, "[ImageOptions]"),
              (TStringLines{"[ImageOptions]", "OutSideMode=omConstant", "OutSideValue=0", "GridX=2", "GridY=2",
                            "GridColor=6863464", "DuplicateOneOps=False", "DuplicateTwoOps=False",
                            "DuplicateSizeOps=False", "ZoomAntialias=False", "ZoomFitToImage=False",
                            "FractionalAlign=True"}));
    EXPECT_EQ(Group(lines, "[CatalogOptions2]"),
              (TStringLines{"[CatalogOptions2]", "FormatID=0", "FileDir=", "MinMag=6", "MaxMag=22",
                            "EpochMotion=2000", "BandCode=0", "ShowNonStars=False"}));
    EXPECT_EQ(Group(lines, "[MiscOptions]"),
              (TStringLines{"[MiscOptions]", "Macro1=Macro 1", "Macro2=Macro 2", "Macro3=Macro 3", "Macro4=Macro 4",
                            std::string("PermitSSE=") + (CpuHasSSE2() ? "True" : "False"), "PermitMT=True",
                            "BigIcons=False", "BatchSaveStars=False", "FillTolerance=20", "LogLevel=info"}));
    EXPECT_EQ(Group(lines, "[FormulaOptions]")[2], "F0=v + (x + y)/5`|`|; gradient");
    EXPECT_EQ(Group(lines, "[AtlasOptions]")[6], "LastFind1=18 53.7  +33 06");
    EXPECT_EQ(lines.back(), "FWHMax=14.5");
}

TEST(Options, UnchangedSaveLeavesTheFileUntouched) {
    TTempHome t;
    TQZOptions options;
    ASSERT_TRUE(options.SaveOptions());
    const std::string path = OptionsFile(t);
    const auto aged = TTempHome::AgeFile(path);
    const std::string before = TTempHome::ReadBytes(path);

    TSwitchGuard switches;
    TQZOptions again;
    again.LoadOptions();
    ASSERT_TRUE(again.SaveOptions());
    EXPECT_EQ(std::filesystem::last_write_time(path), aged);
    EXPECT_EQ(TTempHome::ReadBytes(path), before);

    again.Star.R1 = 8;
    ASSERT_TRUE(again.SaveOptions());
    EXPECT_NE(std::filesystem::last_write_time(path), aged);
    EXPECT_EQ(Group(LoadUtf8Strings(path), "[StarOptions]")[1], "R1=8");
    // Only the file itself is left in the folder: the temporary file was renamed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.DataFolder()), {}), 1);
}

TEST(Options, ValuesThatDoNotParseKeepTheCurrentValue) {
    TTempHome t;
    TTempHome::WriteLines(OptionsFile(t), DefaultsWith({
                                              {"[PlateSolveOptions1]", "[platesolveoptions1]"},
                                              {"FieldX=13.5", "FieldX=12,5"},
                                              {"ErrorPercX=10", "errorpercx=20"},
                                              {"ErrorRot=180", "ErrorRot=12.5"},
                                              {"Flipped=False", "Flipped=Yes"},
                                              {"PixelRatio=1", "PixelRatio=1.25"},
                                              {"MinorPlanetName=mpnName", "MinorPlanetName=mpnNumber"},
                                              {"DimX=640", "DimX=3000000000"},
                                              {"DimY=480", "DimY=1024"},
                                              {"OutSideMode=omConstant", "OutSideMode=omBackground"},
                                              {"FillTolerance=20", "FillTolerance=1e60"},
                                              {"R1=7", "R1="},
                                          }));
    TSwitchGuard switches;
    TQZOptions options;
    options.PlateSolve.ErrorRot = 33; // a current value that is not the default
    options.LoadOptions();

    EXPECT_EQ(options.PlateSolve.PixelRatio, 1.25); // the lower-case section line is found
    EXPECT_EQ(options.PlateSolve.FieldX, 13.5);
    EXPECT_EQ(options.PlateSolve.ErrorPercX, 10); // keys are case-sensitive
    EXPECT_EQ(options.PlateSolve.ErrorRot, 33);
    EXPECT_FALSE(options.PlateSolve.Flipped);
    EXPECT_EQ(options.Atlas.MinorPlanetName, TMinorPlanetName::mpnName);
    EXPECT_EQ(options.Raw.DimX, 640);
    EXPECT_EQ(options.Raw.DimY, 1024);
    EXPECT_EQ(options.Image.OutSideMode, TOutsideMode::omBackground);
    EXPECT_EQ(options.Misc.FillTolerance, 20.0f);
    EXPECT_EQ(options.Star.R1, 7);
}

TEST(Options, AKeyAfterTheNextSectionLineBelongsToThatSection) {
    TStringLines lines = {"[StarOptions]", "R2=3", "[ImageOptions]", "R1=9", "GridX=4.5"};
    TQZOptions options;
    options.ReadGroups(lines);
    EXPECT_EQ(options.Star.R1, 7);
    EXPECT_EQ(options.Star.R2, 3);
    EXPECT_EQ(options.Image.GridX, 4.5);
    EXPECT_EQ(FindIniValueLine("R1", lines, 1), -1);
    EXPECT_EQ(FindIniValueLine("GridX", lines, 3), 4);
}

TEST(Options, EveryKindOfValueComesBackFromTheFile) {
    TTempHome t;
    TQZOptions written;
    written.Observatory.Lon = -1.0 / 3;
    written.Observatory.Observer = "A=B % C";
    written.Star.SNGain = 1.5e-7;
    written.Align.ADUMax = 1e30;
    written.Misc.FillTolerance = 0.1f;
    written.Misc.PermitMT = false;
    written.Misc.LogLevel = "Warning";
    written.Catalog2.MaxMag = 21.75;
    written.Image.GridColor = -1;
    written.Atlas.MinorPlanetName = TMinorPlanetName::mpnCodeName;
    ASSERT_TRUE(written.SaveOptions());

    TSwitchGuard switches;
    TQZOptions read;
    const TLogLevel level = GetLogLevel();
    read.LoadOptions();
    EXPECT_EQ(GetLogLevel(), TLogLevel::Warning);
    SetLogLevel(level);
    EXPECT_FALSE(GetPermitMT());
    EXPECT_NEAR(read.Observatory.Lon, -1.0 / 3, 1e-15);
    EXPECT_EQ(read.Observatory.Observer, "A=B % C");
    EXPECT_EQ(read.Star.SNGain, 1.5e-7);
    EXPECT_EQ(read.Align.ADUMax, 1e30);
    EXPECT_EQ(read.Misc.FillTolerance, 0.1f);
    EXPECT_FALSE(read.Misc.PermitMT);
    EXPECT_EQ(read.Catalog2.MaxMag, 21.75);
    EXPECT_EQ(read.Catalog1.MaxMag, 16.0);
    EXPECT_EQ(read.Image.GridColor, -1);
    EXPECT_EQ(read.Atlas.MinorPlanetName, TMinorPlanetName::mpnCodeName);
    EXPECT_EQ(read.WriteGroups(), written.WriteGroups());
}

TEST(Options, AMultiLineReportTravelsOnOneLine) {
    TTempHome t;
    TQZOptions written;
    const std::string report = "COD 123\r\nCON a|b `quoted`\r\nNET GSC";
    written.Observatory.MPCReport = EscapeLineBreaks(report);
    ASSERT_TRUE(written.SaveOptions());
    EXPECT_EQ(Group(LoadUtf8Strings(OptionsFile(t)), "[ObservatoryOptions]")[9],
              "MPCReport=COD 123`|CON a/b 'quoted'`|NET GSC");
    TSwitchGuard switches;
    TQZOptions read;
    read.LoadOptions();
    EXPECT_EQ(UnescapeLineBreaks(read.Observatory.MPCReport), "COD 123\r\nCON a/b 'quoted'\r\nNET GSC");
    EXPECT_EQ(UnescapeLineBreaks(TQZOptions().Observatory.MPCReport).substr(0, 9), "COD XXX\r\n");
}

TEST(Options, AFailedWriteIsReportedAndKeepsNothingHalfWritten) {
    TTempHome t;
    // A folder where the file should be: the rename cannot replace it.
    std::filesystem::create_directories(OptionsFile(t));
    TQZOptions options;
    EXPECT_FALSE(options.SaveOptions());
    EXPECT_EQ(t.messages, std::vector<std::string>{"Cannot write file to disk"});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.DataFolder()), {}), 1);
}

namespace {
struct TCachedThing {
    static constexpr std::string_view ClassName = "TCachedThing";
    static std::span<const TIniField> Fields() {
        static const TIniField fields[] = {INI_FIELD(TCachedThing, Count), INI_FIELD(TCachedThing, Cache_)};
        return fields;
    }
    int32_t Count = 4;
    std::string Cache_ = "run-time only";
};
} // namespace

TEST(Options, FieldsEndingInAnUnderscoreAreNotStored) {
    TStringLines lines;
    WriteObjectToIni(lines, TCachedThing(), 3);
    EXPECT_EQ(lines, (TStringLines{"", "[CachedThing3]", "Count=4"}));
}

TEST(Options, SmallServices) {
    TQZOptions o;
    o.Star.SNReadout = 3;
    o.Star.SNDarkCurrent = 2;
    EXPECT_EQ(o.StarNoiseVariance(), 11);
    EXPECT_FALSE(o.StarR1IsEven());
    o.Run.EditMode = 3;
    EXPECT_TRUE(o.IsMaskMode());
    EXPECT_FALSE(o.IsAnnotateMode());
    EXPECT_EQ(TQZOptions::LanguageCaption("DE"), "&Deutsch");
    EXPECT_EQ(TQZOptions::LanguageCaption("TK"), "&Türkçe");
    EXPECT_EQ(TQZOptions::LanguageCaption("de"), "&Extra");
    EXPECT_EQ(TQZOptions::LanguageCaption("XX"), "&Extra");
    const std::string filter = o.OpenDialogFilter(true);
    EXPECT_TRUE(filter.starts_with("FITS  *.fit;*.fts;*.fits|*.fit*;*.fts|PNG  *.png|*.png|"));
    EXPECT_NE(filter.find("|DSLR RAW  *.crw;*.cr2;*.nef;*.orf;*.dng;*.arw;*.rw2|*.crw;"), std::string::npos);
    EXPECT_NE(filter.find("|Custom RAW  *.raw|*.raw|"), std::string::npos);
    EXPECT_TRUE(filter.ends_with("|All files,  *.*|*.*"));
    EXPECT_EQ(std::count(filter.begin(), filter.end(), '|') % 2, 1); // caption|pattern pairs
    EXPECT_TRUE(o.OpenDialogFilter(false).starts_with("FITS  *.fit;*.fts;*.fits|*.fit;*.fts;*.fits|"));
}
