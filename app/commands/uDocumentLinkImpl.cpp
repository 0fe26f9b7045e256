/*
 * Answers the command layer's questions about documents by going from a document to its real
 * window and panel, or from an MDI child back to its document. Most calls pass straight to the
 * document; scrolling first finds the panel inside the image window. The object keeps no state of
 * its own and is reached through DocumentLink while installed.
 */
#include "app/commands/uDocumentLinkImpl.h"

#include "core/ImaFitsKeys.h"
#include "views/ImaPanel.h"
#include "views/VelmoDocument.h"

#include <QMdiSubWindow>

namespace {

TImaPanel* PanelOf(const TVelmoDocument& document) {
    // The view is an interface, so the widget behind it is found by a cross cast; without a view
    // the cast gives null and there is no panel.
    auto* window = dynamic_cast<QWidget*>(document.ImageView());
    return window != nullptr ? window->findChild<TImaPanel*>() : nullptr;
}

} // namespace

TViewDocumentLink::TViewDocumentLink() { SetDocumentLink(this); }

TViewDocumentLink::~TViewDocumentLink() {
    // Another link may have been installed since; that one must stay.
    if (DocumentLink() == this) SetDocumentLink(nullptr);
}

TVelmoDocument* TViewDocumentLink::DocumentOfChild(QMdiSubWindow* child, bool& isImageWindow) const {
    auto* window = dynamic_cast<TDocumentWindow*>(child);
    TVelmoDocument* document = window != nullptr ? window->Document() : nullptr;
    // A window that has let go of its document no longer counts as the document's window.
    auto* imageView = dynamic_cast<TImageView*>(window);
    // Being an image view is not enough: it must be the one the document holds now. Tool windows
    // still report their document, with false here.
    isImageWindow = document != nullptr && imageView != nullptr && imageView == document->ImageView();
    return document;
}

bool TViewDocumentLink::HasImageWindow(const TVelmoDocument& document) const { return document.HasView(); }

QMdiSubWindow* TViewDocumentLink::ImageWindow(const TVelmoDocument& document) const {
    return dynamic_cast<QMdiSubWindow*>(document.ImageView());
}

int TViewDocumentLink::Number(const TVelmoDocument& document) const { return document.Number(); }

std::string TViewDocumentLink::ShortName(const TVelmoDocument& document) const { return document.ShortName(); }

std::string TViewDocumentLink::NumberedName(const TVelmoDocument& document) const {
    return document.NumberedName();
}

int TViewDocumentLink::Width(const TVelmoDocument& document) const { return document.Width(); }

int TViewDocumentLink::Height(const TVelmoDocument& document) const { return document.Height(); }

std::string TViewDocumentLink::DateText(const TVelmoDocument& document) const {
    std::string date, time;
    GetFitsDateTime(document.Image().Header(), date, time);
    // The blank is added in any case, so two empty parts give " " and not an empty text.
    return date + " " + time;
}

std::optional<double> TViewDocumentLink::ObservationJD(const TVelmoDocument& document) const {
    double jd = 0;
    if (!document.GetObservationJD(jd)) return std::nullopt;
    return jd;
}

void TViewDocumentLink::BringToFront(TVelmoDocument& document) { document.BringToFront(); }

void TViewDocumentLink::PanTo(TVelmoDocument& document, int x, int y) {
    // Without an image window there is no panel and the call does nothing.
    if (TImaPanel* panel = PanelOf(document)) panel->ScrollTo(x, y, true, false);
}

void TViewDocumentLink::SetZoom(TVelmoDocument& document, int level) { document.SetZoom(level); }

void TViewDocumentLink::LinkScroll(TVelmoDocument& document, const TVelmoDocument& reference) {
    TImaPanel* panel = PanelOf(document);
    const TImaPanel* other = PanelOf(reference);
    // Both panels are needed for a difference: scrolled to 300 with the reference at 120, the
    // document gets an offset of 180.
    if (panel != nullptr && other != nullptr)
        panel->SetLinkOffset(panel->ScrollX() - other->ScrollX(), panel->ScrollY() - other->ScrollY());
}

void TViewDocumentLink::UpdateTitle(TVelmoDocument& document, bool selected) { document.UpdateTitle(selected); }
