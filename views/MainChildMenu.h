#pragma once
// The image window's pop-up menu: the pixel editor and the star atlas, palette, display range and
// transfer function, the astrometry and photometry switches, copy, paste, print and help, and the
// palette-file dialog with its preview. The editor and atlas items show only where the program
// serves them.
#include "core/uRectEx.h"

#include <QMenu>

#include <string>
#include <vector>

class QPainter;
class QPoint;
class TOpenPaletteDialog;
class TQPalette;
class TVelmoDocument;

class TMainChildMenu : public QMenu {
    Q_OBJECT
public:
    explicit TMainChildMenu(QWidget* parent);

    // Sets the items' visibility, checks and enabled states for the document and the pixel under
    // the mouse.
    void Prepare(TVelmoDocument& document, TPointI currCoord);
    // Prepare, then shows the menu at the screen point.
    void Popup(TVelmoDocument& document, TPointI currCoord, const QPoint& globalPos);
    // While checked the zoom and 3-D windows do not follow the mouse.
    bool LockZoom() const;
    // The item of that object name, or none.
    QAction* Item(const char* name) const;

private:
    QAction* AddItem(QMenu* menu, const char* name, const char* text, void (TMainChildMenu::*handler)());
    // The measured star within 3 pixels of the pixel under the mouse, -1 for none.
    int MeasuredStarAtCursor() const;
    void MPCReport1Click();
    void Editpixels1Click();
    void Staratlas1Click();
    void AstromAllow1Click();
    void PhotomAllow1Click();
    void PaletteItemClick(int kind);
    void Cyclic1Click();
    void OpenPalClick();
    void MinMax1Click();
    void Default1Click();
    void Userdefined2Click();
    void TransferItemClick(int kind);
    void Copy1Click();
    void Paste1Click();
    void Print1Click();
    bool MainPrintEnabled() const;

    TVelmoDocument* document_ = nullptr;
    TPointI currCoord_{};
};

// The automatic levels with the current display type.
void AutoAuto1Click(TVelmoDocument& document);
// Data beyond 0..255: the current type over the data range; else linear 0..255.
void LabStatDblClick(TVelmoDocument& document);

// True while a live-preview dialog (filter, mosaic, histogram stretch, paste into) is open.
bool AnyLiveDialogOpen();
// The program's own copy in the image clipboard, or a picture on the system clipboard.
bool ClipboardHasImage();

// One line of the palette preview: from X1 up to, not including, X2 at row Y (top-down) in the
// colour of palette entry Entry.
struct TPalettePreviewLine {
    int Y = 0;
    int X1 = 0;
    int X2 = 0;
    int Entry = 0;
};
// The preview of a box of that size: the lowest line shows entry 0, the highest entry 255;
// nothing for a box below 8 wide or 10 high.
std::vector<TPalettePreviewLine> PalettePreviewLines(int width, int height);
// The palette of the file previewed in the dialog's paint box; an unreadable file empties it.
void PalDlgSelectionChange(TOpenPaletteDialog& dialog, const std::string& fileName);
// Loads the file into the palette, or says "Incompatible file format" and leaves it as it was.
bool LoadPaletteOrWarn(const std::string& fileName, TQPalette& palette);
// The palette-file dialog in the palette folder; true when a file was chosen and loaded into the
// palette. A file that does not read gives "Incompatible file format" and leaves it as it was.
bool OpenPalette(QWidget* parent, TQPalette& palette);
