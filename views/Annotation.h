#pragma once
// One annotation drawn over an image: a figure in image coordinates with an optional text, and
// its one-line stored form.
#include "views/AnnotationLogo.h"
#include "views/AnnotationRect.h"

#include <cstdint>
#include <memory>
#include <string>

// Figure kinds; any value above Point draws no figure.
enum TAnnotationKind : uint8_t {
    akEllipse, akCircle, akArrow, akRuler, akTextBox, akLogo, akRectangle, akSquare, akCorners,
    akCross, akCrossV, akCrossH, akCrossNE, akCrossSE, akCrossSW, akCrossNW, akPoint, akNone
};
// Where the text goes; for a text box the alignment inside the box.
enum TAnnotationTextPosition : uint8_t { tpTop, tpDown, tpLeft, tpRight, tpCenter, tpNone };

// Whatever the renderer keeps of a font between paints; it belongs to one annotation.
class TAnnotationFont {
public:
    virtual ~TAnnotationFont() = default;
};

class TAnnotation {
public:
    TAnnotation() = default;
    TAnnotation(const TAnnotation&) = delete;
    TAnnotation& operator=(const TAnnotation&) = delete;

    uint8_t Kind = akRectangle;
    TAnnotRect Rect{100, 100, 200, 150};
    std::string Text;
    uint32_t TextColor = 0xD8D8B8;  // 0x00RRGGBB
    uint32_t ShapeColor = 0xD8D8B8; // 0x00RRGGBB, also the text-box background
    int32_t LineWidth = 2;
    int32_t Sections = 1;
    int32_t Transparency = 0; // percent
    std::string FontName = "Arial";
    int32_t FontSize = 10;  // points
    int32_t FontStyle = 0;  // 1 bold, 2 italic, 3 both
    uint8_t TextPosition = tpTop;
    bool Selected = false;
    // The renderer's font, made on first paint; never copied.
    mutable std::unique_ptr<TAnnotationFont> Font;
    TAnnotationLogo Logo;

    std::unique_ptr<TAnnotation> Clone() const;
    // Everything but the cached font.
    void AssignTo(TAnnotation& target) const;

    std::string FormatLine() const;
    // True when the line was complete; fields read before a failure keep their new values.
    bool ParseLine(std::string_view line);

    // The logo's file name without its folder.
    std::string LogoFileName() const { return LogoBaseName(Logo.FileName); }
    // Logos only: the picture of that name in the logo folder; any folder part of the name is
    // dropped, so a stored line can name nothing outside that folder.
    void SetLogoFile(const std::string& name);
};
