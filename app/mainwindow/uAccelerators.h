#pragma once
// Accelerator letters for menu captions: each caption without "&" gets one before the first
// character (in lower case) not yet taken in its menu, or before its last character when every
// one is taken. Characters up to the blank never serve.
#include <string>
#include <vector>

struct TAcceleratorItem {
    std::u16string caption;
    std::vector<TAcceleratorItem> items; // a submenu's items
    bool excluded = false;               // a submenu that keeps its captions as they are
};

void AssignAccelerators(std::vector<TAcceleratorItem>& items);
