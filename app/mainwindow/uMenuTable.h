#pragma once
// Every item of the main window's menus, in menu order: the top menu, the submenu path (empty
// for an item of the top menu itself), the caption, the object name, the shortcut and the tag.
// A caption of "-" is a separator.
#include <span>

struct TMenuEntry {
    const char* menu;     // object name of the top menu
    const char* submenu;  // caption of the submenu, or ""; a "/" separates nested submenus
    const char* caption;
    const char* name;
    const char* shortcut; // QKeySequence text, or ""; "; " between the keys of an item with several
    int tag = 0;
};

struct TTopMenu {
    const char* name;
    const char* caption;
};

std::span<const TTopMenu> TopMenus();
std::span<const TMenuEntry> MenuEntries();

// Toolbar contents by item object name; "|" is a separator.
std::span<const char* const> MainToolbarItems();
std::span<const char* const> SecondToolbarItems();
std::span<const char* const> ThirdToolbarItems();

#include <string>
#include <string_view>
// The short caption of a toolbar button: the menu caption trimmed, without "&", with the given
// exceptions (their untranslated replacement; the caller translates).
std::string ToolbarShortCaption(const std::string& caption, const std::string& name);
// The freedesktop icon name of a toolbar button's picture, by its item name; none for a button
// that no icon of the same meaning fits.
const char* ToolbarIconName(std::string_view item);
// The few characters drawn as the picture of a button without a theme icon; none otherwise.
const char* ToolbarIconText(std::string_view item);
