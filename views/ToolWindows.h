#pragma once
// What the MDI tool windows of a document share: placement in the MDI area of its image window,
// activation and the remembered size of each kind of window.
class QMdiSubWindow;
class TVelmoDocument;

// Adds the window to the MDI area of the document's image window (it stands alone without one).
void AddToDocumentArea(QMdiSubWindow& window, const TVelmoDocument& document);
bool IsActiveSubWindow(const QMdiSubWindow& window);
void BringSubWindowToFront(QMdiSubWindow& window);

// The size a kind of window had when it last closed (width -1 at start): applied when the width
// exceeds 200.
struct TRememberedSize {
    int Width = -1;
    int Height = -1;
    void ApplyTo(QMdiSubWindow& window) const;
    void Store(const QMdiSubWindow& window);
};
