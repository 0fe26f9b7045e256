/*
 * Decides how buttons behave and where their contents go, without painting anything. The speed
 * button's logic keeps down as the lasting fact and state as the look derived from it and from the
 * mouse. A press, moves and a release form one drag, and when a button goes down its caller passes
 * that on to the others in the group.
 */
#include "views/controls/ButtonRules.h"

bool TSpeedButtonLogic::SetDown(bool value) {
    if (groupIndex == 0) value = false;
    // Without allowAllUp a button that is down cannot release itself; only a neighbour going down
    // does that.
    if (value == down || (down && !allowAllUp)) return false;
    down = value;
    state = value ? TButtonState::Exclusive : TButtonState::Up;
    // False also when the button has just gone up, so the result does not mean "changed".
    return value;
}

// Clears down directly because SetDown would refuse without allowAllUp. It must not be called on
// the sender, which would pop up again.
void TSpeedButtonLogic::NotifyGroup(int senderGroup, bool senderDown, bool senderAllowAllUp) {
    if (senderGroup == 0 || senderGroup != groupIndex) return;
    allowAllUp = senderAllowAllUp;
    if (senderDown && down) {
        down = false;
        state = TButtonState::Up;
    }
}

void TSpeedButtonLogic::MouseDown() {
    dragging = true;
    if (!down) state = TButtonState::Down;
}

void TSpeedButtonLogic::MouseMove(bool inside) {
    if (!dragging) return;
    if (down)
        state = TButtonState::Exclusive;
    else
        state = inside ? TButtonState::Down : TButtonState::Up;
}

bool TSpeedButtonLogic::MouseUp(bool inside, bool& wentDown) {
    wentDown = false;
    if (!dragging) return false;
    dragging = false;
    if (groupIndex == 0) {
        state = TButtonState::Up;
    } else {
        // Clicking a down button without allowAllUp leaves it down with wentDown false, yet the
        // click still counts.
        if (inside) wentDown = SetDown(!down);
        state = down ? TButtonState::Exclusive : TButtonState::Up;
    }
    return inside;
}

void TSpeedButtonLogic::SyncEnabled(bool enabled) {
    if (!enabled)
        state = TButtonState::Disabled;
    else if (state == TButtonState::Disabled)
        state = down && groupIndex != 0 ? TButtonState::Exclusive : TButtonState::Up;
}

int GlyphCountForSize(int width, int height, int current) {
    if (height <= 0 || width <= 0) return current;
    if (width % height != 0) return 1;
    const int n = width / height;
    // 48 x 16 gives 3, while 80 x 16 would give 5 and so counts as one image.
    return n < 5 ? n : 1;
}

TButtonLayoutResult CalcButtonLayout(int clientWidth, int clientHeight, int glyphWidth, int glyphHeight,
                                     int textWidth, int textHeight, TButtonLayout layout, int margin, int spacing) {
    const bool across = layout == TButtonLayout::GlyphLeft || layout == TButtonLayout::GlyphRight;
    if (glyphWidth == 0 || glyphHeight == 0 || textWidth == 0 || textHeight == 0) spacing = 0;
    const int client = across ? clientWidth : clientHeight;
    const int glyph = across ? glyphWidth : glyphHeight;
    const int text = across ? textWidth : textHeight;
    if (margin == -1) {
        if (spacing == -1) {
            // Client 100, glyph 16 and text 40 leave 44, so both gaps are 14: glyph at 14, text at
            // 44.
            margin = (client - glyph - text) / 3;
            spacing = margin;
        } else {
            // With spacing 4 the same sizes give 41 / 2 = 20: glyph at 20, text from 40 to 80.
            // Contents larger than the client can give negative positions.
            margin = (client - (glyph + spacing + text) + 1) / 2;
        }
    } else if (spacing == -1) {
        const int total = client - (margin + glyph);
        spacing = text == 0 ? total / 2 : (total - text) / 2;
    }
    int glyphPos = 0, textPos = 0;
    if (layout == TButtonLayout::GlyphLeft || layout == TButtonLayout::GlyphTop) {
        glyphPos = margin;
        textPos = glyphPos + glyph + spacing;
    } else {
        glyphPos = client - margin - glyph;
        textPos = glyphPos - spacing - text;
    }
    TButtonLayoutResult r;
    if (across) {
        r.glyph = {glyphPos, (clientHeight - glyphHeight + 1) / 2};
        r.text = {textPos, (clientHeight - textHeight + 1) / 2};
    } else {
        r.glyph = {(clientWidth - glyphWidth + 1) / 2, glyphPos};
        r.text = {(clientWidth - textWidth + 1) / 2, textPos};
    }
    return r;
}
