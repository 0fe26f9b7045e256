#pragma once
// Which status texts reach the labels: a sticky text holds both labels for 3 s; the start-up
// warning holds the right label for about 200 later texts.
#include <cstdint>
#include <functional>

class TStatusRules {
public:
    // Draws an integer from 0..n-1; the default is the program's own generator.
    using TRandom = std::function<int32_t(int32_t n)>;
    explicit TStatusRules(TRandom random = {});

    // True when the text is to be written into label 1 (left) or 2 (right).
    bool Accept(int label, bool sticky, bool textEmpty, int64_t now);

    bool StartupWarning() const { return startupWarning_; }
    void SetStartupWarning(bool on) { startupWarning_ = on; }
    bool StickyShown() const { return stickyShown_; }

private:
    TRandom random_;
    uint32_t seed_ = 1;
    bool startupWarning_ = false;
    bool stickyShown_ = false;
    int64_t stickyTick_ = 0;
};

// The status-line text of the mouse's edit mode (1 free profile, 2 annotation, 3 mask), empty for
// none: in these modes a drag makes no selection, which the user must see.
const char* MouseModeText(int mode);

// The status panel: widths of the right bevel and label, both hidden below 418 pixels. The text of
// the mouse mode (modeWidth wide, 0 for none) takes the right end of the right label, or of the left
// label while the right one is hidden.
struct TStatusLayout {
    bool rightVisible = false;
    int bevelWidth = 0;
    int labelWidth = 0;
    int leftWidth = 0;
    int modeLeft = 0;
    int modeWidth = 0;
    int gripLeft = 0;
    int gripTop = 0;
};
TStatusLayout LayoutStatusPanel(int panelWidth, int panelHeight, int gripWidth, int gripHeight, int modeWidth = 0);
