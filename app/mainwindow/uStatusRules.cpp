#include "app/mainwindow/uStatusRules.h"

#include "core/LibNumeric.h"

#include <algorithm>
#include <cstdlib>

TStatusRules::TStatusRules(TRandom random) : random_(std::move(random)) {
    if (!random_) {
        seed_ = static_cast<uint32_t>(TimerMs());
        random_ = [this](int32_t n) { return LcgRandom(n, seed_); };
    }
}

bool TStatusRules::Accept(int label, bool sticky, bool textEmpty, int64_t now) {
    if (stickyShown_) {
        if (std::llabs(now - stickyTick_) > 2999 || sticky) {
            stickyShown_ = false;
        } else {
            return false;
        }
    }
    bool write = label == 1;
    if (label == 2) {
        if (startupWarning_) {
            if (!textEmpty && random_(200) == 100) startupWarning_ = false;
            return false;
        }
        write = true;
    }
    if (sticky) {
        stickyShown_ = true;
        stickyTick_ = now;
    }
    return write;
}

const char* MouseModeText(int mode) {
    switch (mode) {
    case 1: return "Free profile mode";
    case 2: return "Annotation mode";
    case 3: return "Mask mode";
    default: return "";
    }
}

TStatusLayout LayoutStatusPanel(int panelWidth, int panelHeight, int gripWidth, int gripHeight, int modeWidth) {
    constexpr int kModeGap = 8;
    TStatusLayout layout;
    layout.rightVisible = panelWidth >= 418;
    layout.leftWidth = std::max(0, std::min(396, panelWidth - 4));
    if (layout.rightVisible) {
        layout.bevelWidth = panelWidth - 405;
        layout.labelWidth = panelWidth - 418;
    }
    if (modeWidth > 0) {
        int& room = layout.rightVisible ? layout.labelWidth : layout.leftWidth;
        layout.modeWidth = std::min(modeWidth, room);
        room = std::max(0, room - layout.modeWidth - kModeGap);
        layout.modeLeft = (layout.rightVisible ? 404 : 4) + room + (room > 0 ? kModeGap : 0);
    }
    layout.gripLeft = std::max(panelWidth, 400) - gripWidth + 1;
    layout.gripTop = panelHeight - gripHeight + 1;
    return layout;
}
