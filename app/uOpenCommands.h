#pragma once
// The open command with its preview dialog, and pasting the clipboard as a new image.
class TVelmoDocument;

// The open dialog (made on first use, with its preview); every chosen file opened in order, the
// first one that opens entered in the recent list.
void OpenWithDialog();
// The clipboard as a new image: another program's picture, or the program's own exact copy.
TVelmoDocument* PasteAsNew();
