#include "views/Annotation.h"

#include "core/uVelmorix.h"

std::unique_ptr<TAnnotation> TAnnotation::Clone() const {
    auto copy = std::make_unique<TAnnotation>();
    AssignTo(*copy);
    return copy;
}

void TAnnotation::AssignTo(TAnnotation& target) const {
    if (&target == this) return;
    target.Kind = Kind;
    target.Rect = Rect;
    target.Text = Text;
    target.TextColor = TextColor;
    target.ShapeColor = ShapeColor;
    target.LineWidth = LineWidth;
    target.Sections = Sections;
    target.Transparency = Transparency;
    target.FontName = FontName;
    target.FontSize = FontSize;
    target.FontStyle = FontStyle;
    target.TextPosition = TextPosition;
    target.Selected = Selected;
    Logo.AssignTo(target.Logo);
}

void TAnnotation::SetLogoFile(const std::string& name) {
    if (Kind == akLogo) Logo.LoadFromFile(Options().LogoFolder() + LogoBaseName(name));
}
