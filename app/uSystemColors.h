#pragma once
// The system colours (0x00BBGGRR, by their platform index) on top of the application palette:
// reading asks the palette where a role exists, writing sets that role, so that night view
// changes every window at once.
#include <array>
#include <cstdint>

class QWidget;

class TSystemColors {
public:
    // Reads every colour from the application palette.
    void ReadFromPalette();
    uint32_t Get(int index) const;
    void Set(int index, uint32_t bgr);
    // Makes the palette from the colours; the workspace colour goes to the MDI area.
    void Apply(QWidget* workspace) const;

private:
    std::array<uint32_t, 31> colours_{};
};

// The program-wide colours, installed as core's system-colour handler by InstallQtHooks.
TSystemColors& SystemColors();
