#pragma once
// Help files (.chm) open in a viewer installed on the system: xchm at the topic of the context
// number, kchmviewer at the file's start. Where neither is installed the caller is told so.
#include <QString>

// Starts the viewer and returns at once. The answer is the message to show when nothing could be
// opened, empty when the viewer started. A context number of 0 or less opens the contents.
QString OpenHelpFile(const QString& path, int context);
