#pragma once
// Which menu items are enabled and checked, as a plain function of what is open: whether any
// image window exists, the active image's kind, mask and annotations, and the clipboards. The
// main window applies the answer to the items whose commands are built.
#include <map>
#include <optional>
#include <string>

struct TMenuState {
    // Any MDI child at all.
    bool AnyImage = false;
    // The active child is an image or one of its tool windows, so the document rules apply.
    bool DocumentActive = false;
    int Zoom = 0;
    bool Colour = false;
    bool FloatData = false;
    bool ActiveMask = false;
    // The backup mask holds a copy of this image's mask.
    bool MaskBackupOfThis = false;
    bool IsMaskImage = false;
    bool HasAnnotations = false;
    int ImageCount = 0;
    // The internal image clipboard holds an image or the system clipboard a picture.
    bool PasteAvailable = false;
    bool MaskClipboardFilled = false;
};

struct TItemState {
    std::optional<bool> Enabled;
    std::optional<bool> Checked;
};

// The states the rules set, by item object name; the Paste submenu is "PasteSubmenu1". Items
// the rules do not name keep what they have.
std::map<std::string, TItemState> MenuItemStates(const TMenuState& state);

// The top menus and submenus whose items all follow "an image exists", by object name.
bool IsImageMenu(const std::string& menuName);
