#pragma once
// The system colours (0x00BBGGRR, by their platform index) on top of the application palette:
// reading asks the palette where a role exists, writing sets that role, so that night view
// changes every window at once.
#include <array>
#include <cstdint>

#include <QPalette>

class QMdiArea;

class TSystemColors {
public:
    // Reads every colour from the application palette, which becomes the base of Apply.
    void ReadFromPalette();
    uint32_t Get(int index) const;
    void Set(int index, uint32_t bgr);
    // The palette read, with every colour that changed since; the workspace colour goes to the
    // MDI area.
    void Apply(QMdiArea* workspace) const;

private:
    std::array<uint32_t, 31> colours_{};
    std::array<uint32_t, 31> read_{};
    QPalette base_;
};

// The program-wide colours, installed as core's system-colour handler by InstallQtHooks.
TSystemColors& SystemColors();
