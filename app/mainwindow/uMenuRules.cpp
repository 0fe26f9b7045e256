#include "app/mainwindow/uMenuRules.h"

#include "app/mainwindow/uMenuTable.h"

#include <cstring>

namespace {

constexpr const char* kImageMenus[] = {"Edit1", "View1", "Image1", "Filters1", "Arithmetic1", "Color1", "Mask1",
                                       "Window1"};

// Items of the other menus that need an image.
constexpr const char* kNeedImage[] = {
    "Astrometry1",       "Photometry1",      "Findstars1",        "MPCReport1",        "GrowthCurve1",
    "FindCenterPlate1",  "AperturePhotometry1", "DeleteAstrometry1", "BatchPhotometry1", "DeletePhotometry1",
    "Deletestars1",      "FileClose1",       "Closeall1",         "Closeallandsave1",  "Save16bit1",
    "SaveView1",         "OptimizeJPEG1",    "Print1",            "PrinterSetup1",
};

// Items of the image menus that never depend on an image.
constexpr const char* kAlwaysOn[] = {"ApMacro1",       "DefineMacro1",    "ToolbarMain1",  "ToolbarFilters1",
                                     "ToolbarMacro1",  "ToolbarVisu1",    "ToolbarStatus1", "NightView1"};

constexpr const char* kColourOnly[] = {"Balancecolor1", "WhiteBalance1", "ReduceFringes1", "ColorCurves1",
                                       "Saturation1",   "SeparateRGB1",  "SeparateCMY1",   "Luminance1",
                                       "Redchannel1",   "Greenchannel1", "Bluechannel1",   "LRGB1"};
constexpr const char* kGreyOnly[] = {"DemosaicRGB1", "DemosaicCMY1"};
constexpr const char* kNeedMask[] = {"MaskSave1",  "MaskInvert1", "MaskDelete1",
                                     "MaskSmooth1", "MaskCopy1",  "MaskToImage1"};

template <size_t N> bool Contains(const char* const (&list)[N], const char* name) {
    for (const char* item : list)
        if (std::strcmp(item, name) == 0) return true;
    return false;
}

void Enable(std::map<std::string, TItemState>& states, const std::string& name, bool enabled) {
    states[name].Enabled = enabled;
}

void Check(std::map<std::string, TItemState>& states, const std::string& name, bool checked) {
    states[name].Checked = checked;
}

} // namespace

bool IsImageMenu(const std::string& menuName) {
    for (const char* menu : kImageMenus)
        if (menuName == menu) return true;
    return false;
}

std::map<std::string, TItemState> MenuItemStates(const TMenuState& state) {
    std::map<std::string, TItemState> states;
    for (const TMenuEntry& entry : MenuEntries()) {
        if (std::strcmp(entry.caption, "-") == 0) continue;
        if (Contains(kAlwaysOn, entry.name)) Enable(states, entry.name, true);
        else if (IsImageMenu(entry.menu) || Contains(kNeedImage, entry.name)) Enable(states, entry.name, state.AnyImage);
    }

    // The paste items follow the clipboards, with or without an image.
    for (const char* name : {"PasteSubmenu1", "PasteAsNew1", "PasteIntoSelection1", "PasteIntoImage1"})
        Enable(states, name, state.PasteAvailable);
    Enable(states, "Emptyclipboard1", state.PasteAvailable || state.MaskClipboardFilled);
    Enable(states, "MaskPaste1", *states["MaskCreate1"].Enabled && state.MaskClipboardFilled);

    if (!state.AnyImage || !state.DocumentActive) return states;
    for (const TMenuEntry& entry : MenuEntries())
        if (std::strcmp(entry.submenu, "Zoom") == 0 && entry.name[0] == 'N') Check(states, entry.name, entry.tag == state.Zoom);
    Check(states, "Floatingpoint1", state.FloatData);
    Check(states, "Integer1", !state.FloatData);
    Check(states, "Color2", state.Colour);
    Check(states, "Graytones1", !state.Colour);
    for (const char* name : kColourOnly) Enable(states, name, state.Colour);
    for (const char* name : kGreyOnly) Enable(states, name, !state.Colour);
    for (const char* name : kNeedMask) Enable(states, name, state.ActiveMask);
    Enable(states, "MaskPaste1", state.MaskClipboardFilled);
    Enable(states, "MaskUndo1", state.ActiveMask || state.MaskBackupOfThis);
    Enable(states, "MaskFromImage1", state.ImageCount >= 2 && !state.IsMaskImage);
    Enable(states, "AnnCopyTo1", state.HasAnnotations);
    Enable(states, "AnnDeleteAll1", state.HasAnnotations);
    return states;
}
