#include "app/uSystemColors.h"
#include "views/controls/ControlPaint.h"

#include <QApplication>
#include <QPalette>
#include <QMdiArea>
#include <QWidget>

namespace {

struct TRoleOfIndex {
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The platform colours that have a palette role; the others are kept as set.
constexpr TRoleOfIndex kRoles[] = {
    {4, QPalette::All, QPalette::Window},          // menu
    {5, QPalette::All, QPalette::Base},            // window
    {8, QPalette::All, QPalette::Text},            // window text
    {13, QPalette::All, QPalette::Highlight},      //
    {14, QPalette::All, QPalette::HighlightedText},
    {15, QPalette::All, QPalette::Button},         // button face
    {16, QPalette::All, QPalette::Dark},           // button shadow
    {17, QPalette::Disabled, QPalette::Text},      // grey text
    {18, QPalette::All, QPalette::ButtonText},
    {20, QPalette::All, QPalette::Light},          // button highlight
    {21, QPalette::All, QPalette::Shadow},         // dark shadow
    {22, QPalette::All, QPalette::Midlight},       // 3-D light
};
constexpr int kWorkspace = 12;

uint32_t ToBgr(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}

} // namespace

void TSystemColors::ReadFromPalette() {
    const QPalette palette = QApplication::palette();
    colours_.fill(ToBgr(palette.color(QPalette::Window)));
    for (const TRoleOfIndex& r : kRoles) {
        const QPalette::ColorGroup group = r.group == QPalette::All ? QPalette::Active : r.group;
        colours_[r.index] = ToBgr(palette.color(group, r.role));
    }
    colours_[kWorkspace] = ToBgr(palette.color(QPalette::Dark));
    // The face colour also serves the window background.
    colours_[15] = ToBgr(palette.color(QPalette::Button));
    read_ = colours_;
    base_ = palette;
}

uint32_t TSystemColors::Get(int index) const {
    return index >= 0 && index < static_cast<int>(colours_.size()) ? colours_[index] : 0;
}

void TSystemColors::Set(int index, uint32_t bgr) {
    if (index >= 0 && index < static_cast<int>(colours_.size())) colours_[index] = bgr & 0xFFFFFF;
}

void TSystemColors::Apply(QMdiArea* workspace) const {
    QPalette palette = base_;
    auto changed = [this](int index) { return colours_[index] != read_[index]; };
    for (const TRoleOfIndex& r : kRoles)
        if (changed(r.index)) palette.setColor(r.group, r.role, BgrToQColor(colours_[r.index]));
    if (changed(15)) palette.setColor(QPalette::All, QPalette::Window, BgrToQColor(colours_[15]));
    if (changed(16)) palette.setColor(QPalette::All, QPalette::Mid, BgrToQColor(colours_[16]));
    QApplication::setPalette(palette);
    if (auto* area = qobject_cast<QMdiArea*>(workspace)) area->setBackground(BgrToQColor(colours_[kWorkspace]));
}

TSystemColors& SystemColors() {
    static TSystemColors colours;
    return colours;
}
