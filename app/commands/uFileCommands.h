#pragma once
// The commands that make, save and close images: a new empty image, saving the image data or
// the rendered view through the save dialogs, the clipboard commands and closing all images.
// A save that fails changes nothing of the document (name, title, flags) and says so.
#include "app/commands/uFileRules.h"

#include <functional>
#include <string>

class TVelmoDocument;

// The busy cursor for one command.
struct TBusyCursor {
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// A new image of that size at that zoom (width kAskValue: the size is asked), black, BITPIX 32,
// displayed linearly over 0..65535, named and shown; none when cancelled or not made.
TVelmoDocument* NewImage(int width, int height, int zoom, bool colour);
// The last step of every command that makes a document: pixels rounded unless the data is
// floating point, a default name, the mask outline recomputed, shown and marked modified.
void ShowNewDocument(TVelmoDocument& document);

// The save dialog of that kind for the document (none: the active one); true only when the
// dialog was confirmed and the file written.
[[nodiscard]] bool SaveWithDialog(TSaveKind kind, TVelmoDocument* document);
// Data or view by the path (".bmp", ".jpg" and ".jpeg" always save the view); true when written,
// else the write error is shown. fitsCode as for SaveDataFile.
[[nodiscard]] bool SaveImageFile(const std::string& path, bool data, TVelmoDocument* document, bool enterInRecentList,
                   bool sixteenBit, int fitsCode = 0);
// The image data in the format of the path's extension, with the program's header keys; on
// success the document takes the path and is no longer modified. A FITS file is written with the
// save code fitsCode when it holds every value (0: the narrowest code).
[[nodiscard]] bool SaveDataFile(const std::string& path, TVelmoDocument& document, int fitsCode = 0);
// The rendered view (with the north-east mark when the options ask); on success the document
// takes the path, and an 8-bit picture that lost nothing is no longer modified.
[[nodiscard]] bool SaveViewFile(const std::string& path, TVelmoDocument& document, bool sixteenBit);

// The JPEG compression dialog on the rendered view (with the north-east mark when the options
// ask); its OK keeps the compression for the JPEG view save.
void OptimizeJpeg(TVelmoDocument& document);

// The main window's save dialog of that kind ("SaveDlgADU", "SaveDlgView"), made on first use.
class QFileDialog;
QFileDialog* SaveDialog(TSaveKind kind);
// The save dialog: given the proposed name, answers the chosen name and filter index (from 1);
// false when cancelled. The default runs the main window's dialog; tests replace it.
using TSaveDialogRunner = std::function<bool(TSaveKind kind, std::string& fileName, int& filterIndex)>;
TSaveDialogRunner SetSaveDialogRunner(TSaveDialogRunner runner);

// Closes every image window; discarding clears the modified flags first, so nothing is asked.
void CloseAllImages(bool discardChanges);
// The selection (else the mask's bounds, else the whole image) into the image clipboard, its
// view onto the system clipboard.
void CopyToClipboard(TVelmoDocument& document);
// What the system clipboard holds, as a value that changes whenever its content changes.
long long SystemClipboardContent();
// Empties the system clipboard, the image clipboard (16 x 16, its colour mode kept) and the
// mask clipboard.
void EmptyClipboard();
// The program's own copy from the image clipboard as a new image; none when it is empty.
TVelmoDocument* PasteClipboardCopyAsNew();
// The internal image clipboard holds an image, or the system clipboard a picture.
bool PastePossible();
// The system clipboard holds a picture that paste must read: another program's, or any picture
// while the image clipboard is empty.
bool ClipboardPictureToRead();
// Reads the system clipboard's picture into the image clipboard when paste must read it; true
// when the image clipboard then holds something to paste.
bool RefreshImageClipboard();
// The clipboard centred into the selected rectangle (else the selection's bounds), every colour
// plane, undoable; another program's picture is read into the image clipboard first. Without a
// selection the command refuses.
void PasteIntoSelection(TVelmoDocument& document);
