#pragma once
// Opening image files into image windows: from the command line, a second start, dropped files
// and the open commands.
#include <QStringList>

#include <string>

class TVelmoDocument;

// Reads the file (the reader's own box tells why it cannot), wraps it in a document and shows it
// in a new image window, minimised when asked. None when the file or the window fails.
TVelmoDocument* OpenImage(const std::string& path, bool minimised);
// Every file in order (names as the command line rule split them, their bytes kept as
// FileNameText keeps them), none minimised.
void OpenCommandLineFiles(const QStringList& names);
// Files dropped on the main window, after a pause that lets the drag source finish: each image
// opens, the first that opens enters the recent list with its thumbnail. Star files are left
// alone: they belong to the star list window of the active image.
void OpenDroppedFiles(const QStringList& names, int pauseMs = 500);
