#pragma once
// The document link over the real windows: an MDI child that is a document window tells its
// document; the image window is the document's TImageView, its panel the TImaPanel inside it.
#include "app/commands/uDocumentLink.h"

// Installs itself while it lives.
class TViewDocumentLink : public TDocumentLink {
public:
    TViewDocumentLink();
    ~TViewDocumentLink() override;
    TViewDocumentLink(const TViewDocumentLink&) = delete;
    TViewDocumentLink& operator=(const TViewDocumentLink&) = delete;

    TVelmoDocument* DocumentOfChild(QMdiSubWindow* child, bool& isImageWindow) const override;
    bool HasImageWindow(const TVelmoDocument& document) const override;
    QMdiSubWindow* ImageWindow(const TVelmoDocument& document) const override;
    int Number(const TVelmoDocument& document) const override;
    std::string ShortName(const TVelmoDocument& document) const override;
    std::string NumberedName(const TVelmoDocument& document) const override;
    int Width(const TVelmoDocument& document) const override;
    int Height(const TVelmoDocument& document) const override;
    std::string DateText(const TVelmoDocument& document) const override;
    std::optional<double> ObservationJD(const TVelmoDocument& document) const override;
    void BringToFront(TVelmoDocument& document) override;
    void PanTo(TVelmoDocument& document, int x, int y) override;
    void SetZoom(TVelmoDocument& document, int level) override;
    void LinkScroll(TVelmoDocument& document, const TVelmoDocument& reference) override;
    void UpdateTitle(TVelmoDocument& document, bool selected) override;
};
