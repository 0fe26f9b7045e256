#include "plugin/picamdesk/panel/uPanelWindows.h"

TPanelWindowMakers& PanelWindowMakers() {
    static TPanelWindowMakers makers;
    return makers;
}

namespace {

template <class T, class Maker> std::unique_ptr<T> MakeIf(const Maker& maker, QWidget* panel) {
    return maker ? maker(panel) : nullptr;
}

} // namespace

TPanelWindows MakePanelWindows(QWidget* panel) {
    const TPanelWindowMakers& m = PanelWindowMakers();
    TPanelWindows windows;
    windows.telescope = MakeIf<TPanelTelescope>(m.telescope, panel);
    windows.guide = MakeIf<TPanelGuide>(m.guide, panel);
    windows.focus = MakeIf<TPanelFocus>(m.focus, panel);
    windows.wheel = MakeIf<TPanelWheel>(m.wheel, panel);
    windows.scripts = MakeIf<TPanelScripts>(m.scripts, panel);
    windows.sequence = MakeIf<TPanelSequence>(m.sequence, panel);
    return windows;
}
