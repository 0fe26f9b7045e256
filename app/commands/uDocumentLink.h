#pragma once
// What the command layer and its dialogs ask of documents and their windows. The document layer
// installs one link when it exists; until then no MDI child belongs to a document, so every
// command finds no active document and does nothing.
#include <optional>
#include <string>

class QMdiSubWindow;
class TVelmoDocument;
struct TMenuState;

class TDocumentLink {
public:
    virtual ~TDocumentLink() = default;
    // The document an MDI child belongs to (its image window or one of its tool windows), or none;
    // isImageWindow tells whether the child is the image window itself.
    virtual TVelmoDocument* DocumentOfChild(QMdiSubWindow* child, bool& isImageWindow) const = 0;
    virtual bool HasImageWindow(const TVelmoDocument& document) const = 0;
    virtual QMdiSubWindow* ImageWindow(const TVelmoDocument& document) const = 0;

    virtual int Number(const TVelmoDocument& document) const = 0;
    virtual std::string ShortName(const TVelmoDocument& document) const = 0;
    // "#" + number + " " + file name.
    virtual std::string NumberedName(const TVelmoDocument& document) const = 0;
    virtual int Width(const TVelmoDocument& document) const = 0;
    virtual int Height(const TVelmoDocument& document) const = 0;
    // DATE-OBS and its time text joined by a blank, as the header holds them.
    virtual std::string DateText(const TVelmoDocument& document) const = 0;
    virtual std::optional<double> ObservationJD(const TVelmoDocument& document) const = 0;

    virtual void BringToFront(TVelmoDocument& document) = 0;
    // The image panel of the document scrolls to (x, y) relative to its linked offset.
    virtual void PanTo(TVelmoDocument& document, int x, int y) = 0;
    virtual void SetZoom(TVelmoDocument& document, int level) = 0;
    // The document's panel takes as linked offset its scroll position less the reference's.
    virtual void LinkScroll(TVelmoDocument& document, const TVelmoDocument& reference) = 0;
    // The window title with or without the selection mark.
    virtual void UpdateTitle(TVelmoDocument& document, bool selected) = 0;
    // The document's part of the menu state (zoom, colour, data kind, mask, annotations); the
    // default reads the document itself.
    virtual void FillMenuState(const TVelmoDocument& document, TMenuState& state) const;
};

// The document's part of the menu state, read from the document itself.
void FillMenuStateOf(const TVelmoDocument& document, TMenuState& state);

// The installed link, or none.
TDocumentLink* DocumentLink();
// Installs a link (none removes it); the caller keeps it alive while installed.
void SetDocumentLink(TDocumentLink* link);
