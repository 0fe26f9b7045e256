#pragma once
// A file dialog kept for the run watches the folders it passed through only while it shows: its
// folder model would otherwise re-read them whenever another program writes there, keeping an
// idle program busy.
class QFileDialog;

void WatchFoldersOnlyWhileShown(QFileDialog& dialog);
