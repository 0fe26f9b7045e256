#pragma once
// Help files (.chm) open in a viewer installed on the system: xchm at the topic of the context
// number, kchmviewer at the file's start. Where neither is installed the caller is told so. PDF
// files (the camera manual) open with the desktop's handler for PDF files.
#include <QString>

#include <functional>

// Starts the viewer and returns at once. The answer is the message to show when nothing could be
// opened, empty when the viewer started. A context number of 0 or less opens the contents.
QString OpenHelpFile(const QString& path, int context);
// Told the process id of every viewer started, to bring its window in front of the windows that
// stay on top (the platform layer does that; the program and the plug-in install it).
void SetHelpViewerStartedHandler(std::function<void(qint64 pid)> handler);
// Ends the viewers OpenHelpFile started that still run (the program calls it as it ends).
void CloseHelpViewers();

// Opens the PDF file with the program the desktop has chosen for PDF files (xdg-mime, xdg-open).
// The answer is the message to show when nothing could be opened: it says where the file is.
QString OpenPdfFile(const QString& path);
