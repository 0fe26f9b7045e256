#pragma once
// Which click handler of the main window serves each menu item, and the operation code the
// handler passes for it. A handler that serves a family of items tells them apart by this code:
// the image operation of Coefficient1Click, the arithmetic of Divide1Click, a method, a mode, a
// level or a slot. Toolbar buttons are the menu items themselves, so they bind alike.
#include <span>
#include <string>

inline constexpr int kNoCode = -1;

struct TMenuBinding {
    const char* item;    // object name of the menu item
    const char* handler; // the click handler
    int code = kNoCode;
};

std::span<const TMenuBinding> MenuBindings();
// The binding of an item; none for an item without one (separators, submenus, window entries).
const TMenuBinding* FindMenuBinding(const std::string& item);

// The zoom level of a zoom item's tag, clamped to -5..7.
int ZoomLevelOfTag(int tag);
