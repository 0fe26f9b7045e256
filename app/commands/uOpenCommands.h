#pragma once
// The open command with its preview dialog, and pasting the clipboard as a new image.
class TVelmoDocument;

#include <functional>

// The open dialog (made on first use, with its preview); every chosen file opened in order, the
// first one that opens entered in the recent list; each opened image is handed to opened.
void OpenWithDialog(const std::function<void(TVelmoDocument&)>& opened = nullptr);
// The clipboard as a new image: another program's picture, or the program's own exact copy.
TVelmoDocument* PasteAsNew();
