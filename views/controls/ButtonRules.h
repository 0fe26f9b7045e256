#pragma once
// The rules of the program's buttons: the grouping and mouse state machine of the speed button,
// the count of images in a glyph strip, and where glyph and caption go.
#include <cstdint>

enum class TButtonState { Up, Disabled, Down, Exclusive };

// What a speed button knows of itself; the group is told through NotifyGroup.
struct TSpeedButtonLogic {
    int groupIndex = 0;
    bool allowAllUp = false;
    bool down = false;
    bool dragging = false;
    TButtonState state = TButtonState::Up;

    // True when the button went down, so the rest of its group must be told.
    bool SetDown(bool value);
    // Another button of the parent changed: sender's group, its Down and its AllowAllUp.
    void NotifyGroup(int senderGroup, bool senderDown, bool senderAllowAllUp);
    // Left button pressed on an enabled button.
    void MouseDown();
    void MouseMove(bool inside);
    // Returns true when the release was inside (Click is due); sets wentDown when the button went
    // down so the group must be told.
    bool MouseUp(bool inside, bool& wentDown);
    // Step 1 of painting: the state that matches Enabled.
    void SyncEnabled(bool enabled);
};

// Images in a glyph strip of this size: the exact multiple n of the height for n below 5, else 1;
// a strip without height keeps `current`.
int GlyphCountForSize(int width, int height, int current);

enum class TButtonLayout { GlyphLeft, GlyphRight, GlyphTop, GlyphBottom };

struct TLayoutPoint {
    int x = 0, y = 0;
};
struct TButtonLayoutResult {
    TLayoutPoint glyph;
    TLayoutPoint text; // top-left of the caption's rectangle
};
// The platform's speed-button layout: margin -1 centres glyph and caption together, spacing -1
// spreads them evenly.
TButtonLayoutResult CalcButtonLayout(int clientWidth, int clientHeight, int glyphWidth, int glyphHeight,
                                     int textWidth, int textHeight, TButtonLayout layout, int margin, int spacing);
