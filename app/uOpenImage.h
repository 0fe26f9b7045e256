#pragma once
// Opening image files into image windows: from the command line, a second start, dropped files
// and the open commands.
#include <QStringList>

#include <string>

class TVelmoDocument;

// Reads the file (the reader's own box tells why it cannot), wraps it in a document and shows it
// in a new image window, minimised when asked. None when the file or the window fails.
TVelmoDocument* OpenImage(const std::string& path, bool minimised);
// Every file in order (names as the command line rule split them), none minimised.
void OpenCommandLineFiles(const QStringList& names);
