#include "app/mainwindow/uAccelerators.h"

#include <bitset>
#include <cwctype>
#include <memory>

void AssignAccelerators(std::vector<TAcceleratorItem>& items) {
    auto used = std::make_unique<std::bitset<65536>>();
    for (char16_t c = 0; c <= 32; ++c) used->set(c);
    for (TAcceleratorItem& item : items) {
        std::u16string& caption = item.caption;
        if (caption.find(u'&') != std::u16string::npos || caption.size() <= 1) continue;
        size_t pos = caption.size() - 1;
        char16_t chosen = static_cast<char16_t>(std::towlower(caption[pos]));
        for (size_t i = 0; i < caption.size(); ++i) {
            const auto lower = static_cast<char16_t>(std::towlower(caption[i]));
            if (!used->test(lower)) {
                pos = i;
                chosen = lower;
                break;
            }
        }
        used->set(chosen);
        caption.insert(pos, 1, u'&');
        if (!item.items.empty() && !item.excluded) AssignAccelerators(item.items);
    }
}
