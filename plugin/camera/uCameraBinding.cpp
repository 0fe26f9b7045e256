#include "plugin/camera/uCameraBinding.h"

#include "core/LibSharedLibrary.h"

namespace {

// One required or optional entry: its exported name and where it goes.
struct TSlotBinding {
    const char* name;
    void (*set)(TCameraEntries& e, void* entry);
};

#define VELMORIX_SLOT(name, member) \
    TSlotBinding { name, [](TCameraEntries& e, void* p) { e.member = reinterpret_cast<decltype(e.member)>(p); } }

const TSlotBinding OlderRequired[] = {
    VELMORIX_SLOT("ccd_initialize", Initialize),       VELMORIX_SLOT("ccd_showdialog", ShowDialog),
    VELMORIX_SLOT("ccd_finalize", Finalize),           VELMORIX_SLOT("ccd_windowmode", WindowMode),
    VELMORIX_SLOT("ccd_guidewindowmode", GuideWindowMode), VELMORIX_SLOT("ccd_getfocusmodes", BinningCount),
    VELMORIX_SLOT("ccd_gethint", BinningName),         VELMORIX_SLOT("ccd_gettitle", GetTitle),
    VELMORIX_SLOT("ccd_getstatistics", GetStatistics), VELMORIX_SLOT("ccd_gettemperature", GetTemperature),
    VELMORIX_SLOT("ccd_getwidth", GetWidth),           VELMORIX_SLOT("ccd_getheight", GetHeight),
    VELMORIX_SLOT("ccd_getok", GetOk),                 VELMORIX_SLOT("ccd_startdownload", StartDownload),
    VELMORIX_SLOT("ccd_enddownload", EndDownload),     VELMORIX_SLOT("ccd_readimage", ReadImage),
    VELMORIX_SLOT("ccd_startexposure", StartExposure), VELMORIX_SLOT("ccd_stopexposure", StopExposure),
    VELMORIX_SLOT("ccd_exposing", Exposing),           VELMORIX_SLOT("ccd_modifywindow", ModifyWindow),
    VELMORIX_SLOT("ccd_getmodes", GetModes),           VELMORIX_SLOT("ccd_getblockmode", GetBlockMode),
    VELMORIX_SLOT("ccd_readline", ReadLine),           VELMORIX_SLOT("ccd_endexposure", EndExposure),
    VELMORIX_SLOT("ccd_telescope", Telescope),         VELMORIX_SLOT("ccd_filterwheel", FilterWheel),
    VELMORIX_SLOT("ccd_fastexposure", FastExposure),   VELMORIX_SLOT("ccd_autoguideexposure", GuideExposure),
    VELMORIX_SLOT("ccd_setselfguiderows", SetSelfGuideRows),
};
const TSlotBinding OlderFamily[] = {VELMORIX_SLOT("ccd_getinfo", GetFamily), VELMORIX_SLOT("ccd_getfamily", GetFamily)};
const TSlotBinding OlderOptional[] = {
    VELMORIX_SLOT("ccd_guiversion", GuiVersion),         VELMORIX_SLOT("ccd_extcommand", ExtCommand),
    VELMORIX_SLOT("ccd_settemperature", SetTemperature), VELMORIX_SLOT("ccd_secondary", CameraMode),
};
const TSlotBinding OlderOption[] = {VELMORIX_SLOT("ccd_setoption", SetOption)};
const TSlotBinding NewerRequired[] = {
    VELMORIX_SLOT("d_Initialize", Initialize),       VELMORIX_SLOT("d_Finalize", Finalize),
    VELMORIX_SLOT("d_SetupCCD", ShowDialog),         VELMORIX_SLOT("d_GetOK", GetOk),
    VELMORIX_SLOT("d_Subframe", WindowMode),         VELMORIX_SLOT("d_Subframe", GuideWindowMode),
    VELMORIX_SLOT("d_GetWidth", GetWidth),           VELMORIX_SLOT("d_GetHeight", GetHeight),
    VELMORIX_SLOT("d_BinningCount", BinningCount),   VELMORIX_SLOT("d_BinningName", BinningName),
    VELMORIX_SLOT("d_GetName", GetTitle),            VELMORIX_SLOT("d_GetInfo", GetStatistics),
    VELMORIX_SLOT("d_GetTemperature", GetTemperature), VELMORIX_SLOT("d_StartExposure", StartExposure),
    VELMORIX_SLOT("d_IsExposing", Exposing),         VELMORIX_SLOT("d_StartDownload", StartDownload),
    VELMORIX_SLOT("d_EndDownload", EndDownload),     VELMORIX_SLOT("d_ReadImage", ReadImage),
    VELMORIX_SLOT("d_InterruptExposure", StopExposure), VELMORIX_SLOT("d_MoveFrame", MoveFrame),
    VELMORIX_SLOT("d_IsColor", IsColor),
};
const TSlotBinding NewerOptional[] = {
    VELMORIX_SLOT("d_Telescope", Telescope),           VELMORIX_SLOT("d_FilterWheel", FilterWheel),
    VELMORIX_SLOT("d_SetTemperature", SetTemperature), VELMORIX_SLOT("d_CameraMode", CameraMode),
    VELMORIX_SLOT("d_GuiVersion", GuiVersion),
};
const TSlotBinding NewerOption[] = {VELMORIX_SLOT("d_SetOption", SetOption)};

#undef VELMORIX_SLOT

bool BindSlot(void* library, const TSlotBinding& slot, TCameraEntries& e) {
    std::string error;
    void* entry = SharedLibraryEntry(library, slot.name, error);
    if (entry == nullptr) return false;
    slot.set(e, entry);
    return true;
}

template <size_t N>
bool BindRequired(void* library, const TSlotBinding (&slots)[N], TCameraEntries& e) {
    for (const TSlotBinding& slot : slots)
        if (!BindSlot(library, slot, e)) return false;
    return true;
}

template <size_t N>
void BindOptional(void* library, const TSlotBinding (&slots)[N], TCameraEntries& e) {
    for (const TSlotBinding& slot : slots) BindSlot(library, slot, e);
}


}  // namespace

bool ExportsEntry(void* library, const char* name) {
    std::string error;
    return SharedLibraryEntry(library, name, error) != nullptr;
}

bool BindOlderEntries(void* library, TCameraEntries& e, bool withOption) {
    if (!BindRequired(library, OlderRequired, e)) return false;
    if (!BindSlot(library, OlderFamily[0], e) && !BindSlot(library, OlderFamily[1], e)) return false;
    BindOptional(library, OlderOptional, e);
    if (withOption) BindOptional(library, OlderOption, e);
    return true;
}

bool BindNewerEntries(void* library, TCameraEntries& e, bool withOption) {
    if (!BindRequired(library, NewerRequired, e)) return false;
    BindOptional(library, NewerOptional, e);
    if (withOption) BindOptional(library, NewerOption, e);
    return true;
}

int32_t EntriesFamily(const TCameraEntries& e) {
    if (e.GetFamily) return e.GetFamily();
    return e.IsColor && e.IsColor() != 0 ? 4 : 0;
}

bool FamilyHasGuideChip(int32_t f) { return f == 1 || f == 5 || f == 8; }
bool FamilyHasNo3x3GuideBinning(int32_t f) { return f == 2 || f == 3 || f == 5; }

void ReadBinningNames(const TCameraEntries& e, std::array<const char*, 8>& names) {
    names.fill(nullptr);
    if (e.GetModes) {
        e.GetModes(DriverAddress(names.data()));
        return;
    }
    const int32_t count = e.BinningCount ? e.BinningCount() : 0;
    for (int32_t i = 0; i < count && i < 8 && e.BinningName; ++i) names[i] = reinterpret_cast<const char*>(e.BinningName(i));
}

void ReadBinningData(const TCameraEntries& e, TBinningData& data, std::array<std::string, 8>& hints) {
    data = TBinningData{};
    std::array<const char*, 8> names{};
    ReadBinningNames(e, names);
    while (data.modeCount < 8 && names[data.modeCount] != nullptr) {
        data.modeNames[data.modeCount] = names[data.modeCount];
        ++data.modeCount;
    }
    data.focusModeCount = e.BinningCount ? e.BinningCount() : 0;
    const int32_t family = EntriesFamily(e);
    if (FamilyHasGuideChip(family)) {
        data.guideNames[0] = "1 x 1";
        data.guideNames[1] = "2 x 2";
        if (!FamilyHasNo3x3GuideBinning(family)) data.guideNames[2] = "3 x 3";
    }
    while (data.guideCount < 3 && !data.guideNames[data.guideCount].empty()) ++data.guideCount;
    for (int32_t i = 0; i < data.modeCount && e.BinningName; ++i) {
        const char* hint = reinterpret_cast<const char*>(e.BinningName(i));
        hints[i % 8] = hint != nullptr ? hint : "";
    }
}

bool ReadImageRows(const TCameraEntries& e, int32_t width, int32_t height, uint16_t* buffer) {
    if (!e.GetBlockMode || e.GetBlockMode() != 0) {
        WriteBufferMarker(buffer, width, height);
        return e.ReadImage && e.ReadImage(DriverAddress(buffer)) != 0;
    }
    if (!e.ReadLine) return false;
    bool read = true;
    for (int32_t row = height - 1; row >= 0; --row)
        read = e.ReadLine(DriverAddress(buffer + static_cast<size_t>(row) * width)) != 0 && read;
    return read;
}

void WriteBufferMarker(uint16_t* buffer, int32_t width, int32_t height) {
    if (buffer == nullptr) return;
    buffer[0] = static_cast<uint16_t>(width);
    buffer[1] = static_cast<uint16_t>(height);
    buffer[2] = DRIVER_MARKER_1;
    buffer[3] = DRIVER_MARKER_2;
}
